/*
 * Classifies the 39 built-in Make function names through one fixed table and computes the
 * evaluated ones statically. evaluate_builtin_function is the single entry point. Names not
 * classed Evaluated become an UnsupportedFunction unknown. value, flavor and origin read one
 * variable straight from the scope. Every other call has its argument text split once and goes to
 * the if, or/and or word-function path. Each path expands its arguments through expand_at_depth at
 * the given depth and folds their traces and activities into the returned result.
 */
#include "project/functions.h"

#include <array>
#include <utility>

#include "base/white_space.h"
#include "syntax/function_args.h"

namespace oxle::project {
namespace {

struct FunctionEntry {
    std::string_view name;
    FunctionClass kind;
};

// The array size must equal the entry count: a larger size would leave value-initialized slots
// with an empty name and kind Evaluated, which classify_function would then match for an empty
// name.
constexpr std::array<FunctionEntry, 39> kFunctions = {{
    {"if", FunctionClass::Evaluated},
    {"or", FunctionClass::Evaluated},
    {"and", FunctionClass::Evaluated},
    {"value", FunctionClass::Evaluated},
    {"flavor", FunctionClass::Evaluated},
    {"origin", FunctionClass::Evaluated},
    {"sort", FunctionClass::Evaluated},
    {"word", FunctionClass::Evaluated},
    {"wordlist", FunctionClass::Evaluated},
    {"words", FunctionClass::Evaluated},
    {"firstword", FunctionClass::Evaluated},
    {"lastword", FunctionClass::Evaluated},
    {"join", FunctionClass::Evaluated},
    {"strip", FunctionClass::Evaluated},
    {"subst", FunctionClass::Evaluated},
    {"patsubst", FunctionClass::Evaluated},
    {"filter", FunctionClass::Evaluated},
    {"filter-out", FunctionClass::Evaluated},
    {"findstring", FunctionClass::Evaluated},
    {"dir", FunctionClass::Evaluated},
    {"notdir", FunctionClass::Evaluated},
    {"suffix", FunctionClass::Evaluated},
    {"basename", FunctionClass::Evaluated},
    {"addprefix", FunctionClass::Evaluated},
    {"addsuffix", FunctionClass::Evaluated},
    {"eval", FunctionClass::NeverExecuted},
    {"file", FunctionClass::NeverExecuted},
    {"info", FunctionClass::NeverExecuted},
    {"shell", FunctionClass::NeverExecuted},
    {"guile", FunctionClass::NeverExecuted},
    {"error", FunctionClass::NeverExecuted},
    {"warning", FunctionClass::NeverExecuted},
    {"let", FunctionClass::Unsupported},
    {"call", FunctionClass::Unsupported},
    {"intcmp", FunctionClass::Unsupported},
    {"foreach", FunctionClass::Unsupported},
    {"abspath", FunctionClass::Unsupported},
    {"wildcard", FunctionClass::Unsupported},
    {"realpath", FunctionClass::Unsupported},
}};

void add_activities(Expansion& accumulator, const Expansion& expansion) {
    accumulator.activities.insert(expansion.activities.begin(), expansion.activities.end());
}

// Numbers count from one, and past the end gives empty text: with two arguments,
// argument(arguments, 3) is empty, so a false if without an else part expands to nothing.
std::string_view argument(const std::vector<std::string_view>& arguments, std::size_t number) {
    return number <= arguments.size() ? arguments[number - 1] : std::string_view();
}

// The condition decides which one branch is expanded; the other is never looked at.
Expansion evaluate_if(const ExpansionScope& scope, const std::vector<std::string_view>& arguments,
                      std::size_t depth, ExpansionContext& context) {
    Expansion result = expand_at_depth(scope, argument(arguments, 1), depth, context);
    // An unknown condition ends the call here with the condition's trace and activities, and
    // neither branch is expanded.
    if (!result.value) return result;
    // White space alone counts as false: a condition expanding to two spaces trims to empty and
    // selects argument 3.
    const bool chosen_then = !trim(*result.value).empty();
    Expansion branch = expand_at_depth(scope, argument(arguments, chosen_then ? 2 : 3), depth, context);
    merge_trace(result, branch.trace);
    add_activities(result, branch);
    // The result keeps the condition's trace with the branch's merged in, but takes the branch's
    // value.
    result.value = std::move(branch.value);
    return result;
}

// `or` stops at the first non-empty argument, `and` at the first empty one; an argument without
// a value stops either.
Expansion evaluate_or_and(const ExpansionScope& scope, const std::vector<std::string_view>& arguments,
                          std::size_t depth, ExpansionContext& context, bool is_or) {
    ExpansionAccumulator result;
    for (std::string_view text : arguments) {
        Expansion part = expand_at_depth(scope, text, depth, context);
        result.merge_trace(part.trace);
        result.add_activities(part.activities);
        // With or, a non-empty value decides (false != true); with and, an empty one does (true !=
        // false); a missing value decides both.
        const bool decides = !part.value || part.value->empty() != is_or;
        // and stores every value it passes, so $(and a,b) yields "b"; or stores only the deciding
        // one, so $(or ,x) yields "x", and an unknown part leaves its missing value as the result.
        if (decides || !is_or) result.value() = std::move(part.value);
        if (decides) break;
    }
    return std::move(result).finish();
}

// value, flavor and origin take their whole argument text as a literal variable name.
Expansion evaluate_variable_function(const ExpansionScope& scope, std::string_view function,
                                     std::string_view arguments, ExpansionContext& context) {
    const std::string_view name = trim(arguments);
    // The literal name is recorded when the context asks for lookups, so a result that depends on
    // it can be dropped once that name changes; $(value a,b) looks up "a,b".
    if (context.record_lookups) context.lookups.push_back(name);
    const Variable* variable = scope.variables.find(name);
    if (function == "origin") {
        // origin answers for a defined variable even when its value is unknown; an absent one
        // gives the text undefined.
        return known_expansion(variable ? std::string(origin_name(variable->origin)) : "undefined");
    }
    if (function == "flavor") {
        if (!variable) return known_expansion("undefined");
        if (variable->value.is_unknown()) {
            // An unknown value cannot tell recursive from simple, so flavor becomes unknown, with
            // a ConditionalAssignment activity naming the variable.
            return unknown_expansion({ActivityKind::ConditionalAssignment, std::string(name)});
        }
        const bool recursive = std::holds_alternative<VariableValue::Recursive>(variable->value.state);
        return known_expansion(recursive ? "recursive" : "simple");
    }
    // An undefined variable is not treated as empty text here; its value becomes unknown.
    if (!variable) return unknown_expansion({ActivityKind::UndefinedVariable, std::string(name)});
    if (const std::string* text = variable->value.text()) {
        Expansion result = known_expansion(*text);
        result.trace.push_back({variable->site, std::string(name)});
        return result;
    }
    // Any other state passes on the activity stored with the unknown value.
    return unknown_expansion(std::get<VariableValue::Unknown>(variable->value.state).activity);
}

// Every argument is expanded, used or not; the function runs only when all have values.
Expansion evaluate_word_function(const ExpansionScope& scope, std::string_view function,
                                 const std::vector<std::string_view>& arguments, std::size_t depth,
                                 ExpansionContext& context) {
    ExpansionAccumulator result;
    std::vector<std::string> values;
    values.reserve(arguments.size());
    // The loop does not stop at an unknown part, so the activities of later arguments are still
    // gathered.
    for (std::string_view text : arguments) {
        Expansion part = expand_at_depth(scope, text, depth, context);
        if (!part.value) {
            result.absorb_unknown(part);
            continue;
        }
        result.merge_trace(part.trace);
        values.push_back(std::move(*part.value));
    }
    // When the accumulator holds no value after the loop, the function is not applied.
    if (!result.value()) return std::move(result).finish();
    WordFunctionResult computed = apply_word_function(function, values);
    if (computed) {
        result.value() = std::move(*computed);
    } else if (computed.error() == WordFunctionFailure::BadIndex) {
        // A bad index returns a fresh unknown, dropping the traces and activities gathered from
        // the arguments.
        return unknown_expansion({ActivityKind::MalformedExpansion, {}});
    } else {
        // Any other failure is absorbed as DepthLimit, keeping the argument traces.
        result.absorb_unknown(unknown_expansion({ActivityKind::DepthLimit, {}}));
    }
    return std::move(result).finish();
}

}  // namespace

std::optional<FunctionClass> classify_function(std::string_view name) {
    for (const FunctionEntry& entry : kFunctions) {
        if (entry.name == name) return entry.kind;
    }
    return std::nullopt;
}

Expansion evaluate_builtin_function(const ExpansionScope& scope, std::string_view name, std::string_view arguments,
                                    std::size_t depth, ExpansionContext& context) {
    if (classify_function(name) != FunctionClass::Evaluated) {
        return unknown_expansion({ActivityKind::UnsupportedFunction, std::string(name)});
    }
    // These three are dispatched before splitting, so commas stay part of the name.
    if (name == "value" || name == "flavor" || name == "origin") {
        return evaluate_variable_function(scope, name, arguments, context);
    }
    const std::vector<std::string_view> arguments_list = syntax::split_function_args(arguments);
    if (name == "if") return evaluate_if(scope, arguments_list, depth, context);
    if (name == "or" || name == "and") return evaluate_or_and(scope, arguments_list, depth, context, name == "or");
    return evaluate_word_function(scope, name, arguments_list, depth, context);
}

}  // namespace oxle::project
