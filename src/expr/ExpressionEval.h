#pragma once

#include "expr/ExpressionError.h"
#include "expr/ExpressionScanner.h"
#include "expr/StringLists.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillary {

class TSymbolTable;

// A named entry of the symbol table. `Kind` tells the parser how a reference is read.
class TSymbol {
public:
    enum : std::uint8_t {
        KindFunction = 0,          // name(expression)
        KindValue = 1,             // name
        KindExpression = 2,        // name, re-evaluated at each use
        KindSymbolicFunction = 3,  // name(...), reads its own arguments
    };

    virtual ~TSymbol() = default;
    const std::uint8_t Kind;

protected:
    explicit TSymbol(std::uint8_t kind) : Kind(kind) {}
};

class TSymbolValue : public TSymbol {
public:
    explicit TSymbolValue(long double value) : TSymbol(KindValue), Value(value) {}
    long double Value;
};

// A value the calculator lets the user change in place.
class TParameterValue : public TSymbolValue {
public:
    using TSymbolValue::TSymbolValue;
};

// A function of one argument. Callers hold a shared pointer to it while it runs, so that
// a redefinition of its name during the call cannot free it.
class TSymbolFunction : public TSymbol {
public:
    TSymbolFunction() : TSymbol(KindFunction) {}
    virtual long double Evaluate(TSymbolTable& table, long double x) = 0;
};

using TStandardRoutine = long double (*)(long double);

// A built-in function. A NaN result counts as an invalid operation.
class TStandardFunction : public TSymbolFunction {
public:
    TStandardFunction(TStandardRoutine routine, std::string description)
        : Routine(routine), Description(std::move(description)) {}
    long double Evaluate(TSymbolTable& table, long double x) override;

    TStandardRoutine Routine;
    std::string Description;  // may be empty
};

// A user function ':name(arg) = body'; the argument hides a symbol of that name during
// the call only.
class TExpressionFunction : public TSymbolFunction {
public:
    TExpressionFunction(std::string expression, std::string argumentName)
        : Expression(std::move(expression)), ArgumentName(std::move(argumentName)) {}
    long double Evaluate(TSymbolTable& table, long double x) override;

    std::string Expression;
    std::string ArgumentName;
    bool Busy = false;
};

// A named expression ':name() = body', re-evaluated at each use.
class TSymbolExpression : public TSymbol {
public:
    explicit TSymbolExpression(std::string expression)
        : TSymbol(KindExpression), Expression(std::move(expression)) {}
    long double Evaluate(TSymbolTable& table);

    std::string Expression;
    bool Busy = false;
};

// A function that reads its own argument list from the text, starting after the '(' and
// leaving the scanner after its last argument (the parser then requires the ')').
class TSymbolicFunction : public TSymbol {
public:
    TSymbolicFunction() : TSymbol(KindSymbolicFunction) {}
    virtual long double EvaluateCall(TExpressionScanner& scanner, TSymbolTable& table) = 0;
    virtual std::string GetSyntax() const = 0;
    virtual std::string GetDescription() const = 0;
};

// Makes a fresh instance of one symbolic function class.
using TSymbolicFunctionClass = std::shared_ptr<TSymbolicFunction> (*)();

template <class T>
std::shared_ptr<TSymbolicFunction> CreateSymbolicFunction() {
    return std::make_shared<T>();
}

// The named symbols an evaluation reads and defines: sorted, case-sensitive, one entry
// per name, owning its symbols.
class TSymbolTable : public TStringObjectList<TSymbol> {
public:
    TSymbolTable();

    // Stores `symbol` under `name`, replacing (and releasing) a symbol of that name;
    // returns the symbol.
    TSymbol* DefineSymbol(std::string_view name, std::shared_ptr<TSymbol> symbol);
    TSymbol* FindSymbol(std::string_view name) const;
    // Raises the plain error "Symbol not found" for an unknown name.
    void RemoveSymbol(std::string_view name);
    void ResetSymbols();
    void AddStandardSymbols();

    // When true a reference to an unknown name is an error, else it reads as 0.
    bool ErrorOnUndefined = false;
};

// Binds a name to a temporary value for the lifetime of the binding (a user function's
// argument, a solver's variable), and then gives the name back exactly what it held
// before: the same symbol object, or no entry. The entry is found again by name, so
// definitions made meanwhile (which may move or replace entries) cannot misplace it.
class TSymbolBinding {
public:
    TSymbolBinding(TSymbolTable& table, std::string_view name, long double value);
    ~TSymbolBinding();
    TSymbolBinding(const TSymbolBinding&) = delete;
    TSymbolBinding& operator=(const TSymbolBinding&) = delete;

    // The bound value; stays valid even if the body replaced the entry.
    TSymbolValue& Value() { return *value_; }

private:
    TSymbolTable& table_;
    std::string name_;
    std::shared_ptr<TSymbolValue> value_;
    std::shared_ptr<TSymbol> setAside_;
};

// Evaluates `text` against `table` (the program-wide SymbolTable() when null). Definitions
// in the text stay in the table, also when a later part of the text fails. Raises
// EExpressionError.
long double EvaluateExpression(std::string_view text, TSymbolTable* table = nullptr);

// The one table used when a caller passes none; created on first use with
// ErrorOnUndefined set.
TSymbolTable& SymbolTable();

// Adds a symbolic function to every table built or reset from now on, and at once to
// SymbolTable() if that exists.
void RegisterSymbolicFunction(std::string name, TSymbolicFunctionClass create);

// Marks, while it lives, the evaluation of a text the user confirmed (Enter, OK, F5).
// Symbolic functions that open a window run only then, never from the evaluation of each
// keystroke; a scope made with false withdraws the mark (the fields of such a window).
class TConfirmedEvaluation {
public:
    explicit TConfirmedEvaluation(bool confirmed = true);
    ~TConfirmedEvaluation();
    TConfirmedEvaluation(const TConfirmedEvaluation&) = delete;
    TConfirmedEvaluation& operator=(const TConfirmedEvaluation&) = delete;

    static bool Active();

private:
    bool previous_;
};

// Evaluations made while it lives count their steps apart from the evaluation around
// them: the samples of a plot, drawn again and again while the modal window of a running
// evaluation is open, would otherwise use up that evaluation's budget.
class TSeparateStepBudget {
public:
    TSeparateStepBudget();
    ~TSeparateStepBudget();
    TSeparateStepBudget(const TSeparateStepBudget&) = delete;
    TSeparateStepBudget& operator=(const TSeparateStepBudget&) = delete;

private:
    std::int64_t saved_;
};

// Limits that keep any input from exhausting the stack or running without end: nesting
// of groups, arguments and symbol evaluations, and operands read per outermost
// evaluation (a solver inside a solver, or named expressions that double each other up).
inline constexpr int MaxEvaluationDepth = 256;
inline constexpr std::int64_t MaxEvaluationSteps = 4'000'000;

}  // namespace quillary
