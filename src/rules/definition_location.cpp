/*
 * Helpers for messages that point at a variable's definition: one finds the first defining record
 * from a position on, the other renders a FileLine relative to the file being reported.
 */
#include "rules/definition_location.h"

#include <fmt/format.h>

#include "base/paths.h"
#include "project/project.h"

namespace oxle::rules {

std::optional<project::FileLine> find_later_definition(const project::EvalScope& scope, std::string_view name,
                                                       std::size_t position) {
    // Records are taken in the order definitions_since returns them; those whose defines flag is
    // clear are passed over, and none is returned when no record defines the name.
    for (std::size_t index : project::definitions_since(scope, name, position)) {
        const project::DefinitionRecord& record = scope.definitions[index];
        if (record.defines) return project::FileLine{record.file, record.line};
    }
    return std::nullopt;
}

std::string format_definition_location(const project::Project& project, std::size_t current_file,
                                       const project::FileLine& definition) {
    if (definition.file == current_file) return fmt::format("line {}", definition.line);
    return fmt::format("{}:{}", display_path(project.files[definition.file].path), definition.line);
}

}  // namespace oxle::rules
