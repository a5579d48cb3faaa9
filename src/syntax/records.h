#pragma once
// Statement records of a parsed Makefile. (Being filled in.)

namespace oxle::syntax {
struct RuleDecl {};
struct Assignment {};
struct IncludeDecl {};
struct ConditionalDecl {};
struct DefineDecl {};
struct ParseIssue {};
}  // namespace oxle::syntax
