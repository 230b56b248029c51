/*
 * Evaluates expression text while parsing it, in a single pass: TParser reads operands and binary
 * operators onto a small precedence stack, resolves names in a TSymbolTable, and stores `:name =
 * ...` and `:name(arg) = ...` definitions into that table. Stored expressions and functions
 * re-enter EvaluateExpression on their text, guarded against self-reference by a busy flag, with
 * TSymbolBinding lending a function its argument. Thread-local counters shared by every nested
 * evaluation on a thread bound depth and total work and throw EExpressionLimit past them. Calls
 * that pass no table use a lazily built global one holding constants, standard routines, solvers
 * and registered symbolic functions.
 */
#include "expr/ExpressionEval.h"

#include "expr/NumberText.h"
#include "expr/NumericSolver.h"
#include "expr/StandardFunctions.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace quillary {

namespace {

// Nesting and work of the evaluation running on this thread; nested evaluations (function
// bodies, solver steps) add to the counts of the outermost one.
struct TEvaluationContext {
    // Expression calls open at once, counted by TDepthGuard across every parser on this thread.
    int depth = 0;
    // Operands read plus a charge per text; reset only when an evaluation starts at depth 0, or by
    // TSeparateStepBudget.
    std::int64_t steps = 0;
};
thread_local TEvaluationContext context;
// Read through TConfirmedEvaluation::Active and set only by TConfirmedEvaluation scopes.
thread_local bool evaluationConfirmed = false;

// The total is never rolled back, so the error carries the position where the limit was crossed.
void chargeSteps(std::int64_t steps, std::int32_t position) {
    context.steps += steps;
    if (context.steps > MaxEvaluationSteps)
        throw EExpressionLimit("Expression takes too long to evaluate", position);
}

// One level per Expression call; the destructor undoes it even when parsing throws, and a
// constructor that throws has not counted, so the depth stays balanced after errors.
class TDepthGuard {
public:
    explicit TDepthGuard(std::int32_t position) {
        if (context.depth >= MaxEvaluationDepth)
            throw EExpressionLimit("Expression is nested too deeply", position);
        ++context.depth;
    }
    ~TDepthGuard() { --context.depth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;
};

// Marks a stored symbol as being evaluated: `:f = f+1; f` reaches f again while it runs and fails
// with "Recursive reference" (position 0, none applying).
class TBusyGuard {
public:
    explicit TBusyGuard(bool& busy) : busy_(busy) {
        if (busy_) throw EExpressionError("Recursive reference", 0);
        busy_ = true;
    }
    ~TBusyGuard() { busy_ = false; }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

private:
    bool& busy_;
};

// Binding level of an operator character; 0 for any other character (the bottom of the
// operand stack holds '\0').
int operatorLevel(char op) {
    // '#' is not-equal and '%' the remainder (see Combine). Operators of one level group left to
    // right, because reduce also pops equal levels.
    switch (op) {
        case '|': case '&': return 1;
        case '=': case '#': case '>': case '<': return 2;
        case '+': case '-': return 3;
        case '*': case '/': case '%': return 4;
        // So '^' groups left too: 2^3^2 is (2^3)^2 = 64.
        case '^': return 5;
        default: return 0;
    }
}

bool isOperatorChar(char c) { return operatorLevel(c) != 0; }

bool isHexDigit(char c) {
    return TExpressionScanner::IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (TExpressionScanner::IsDigit(c)) return c - '0';
    // Setting bit 0x20 lowercases an ASCII letter, so 'B' and 'b' both give 11; only called after
    // isHexDigit.
    return (c | 0x20) - 'a' + 10;
}

// Reads one expression text. Recursion (groups, arguments, nested evaluations) is bounded
// by the depth guard; the operand stack needs no heap, since the levels on it strictly
// increase from the bottom.
class TParser {
public:
    TParser(std::string_view text, TSymbolTable& table) : scanner_(text), table_(table) {}

    long double Expression();

private:
    long double Operand();
    long double DecimalNumber();
    long double HexNumber();
    long double SymbolReference();
    void Definition();
    std::string Body();
    long double Combine(char op, long double a, long double b) const;

    TExpressionScanner scanner_;
    TSymbolTable& table_;
};

long double TParser::Expression() {
    TDepthGuard depth(scanner_.Position());
    struct Entry {
        char op;
        long double value;
    };
    std::array<Entry, 6> stack;  // the bottom plus one entry per level 1 to 5
    int top = 0;
    // The bottom's '\0' has level 0, so reduce never pops it, and its value ends up holding the
    // result.
    stack[0] = {'\0', 0};
    // Folds every entry of at least `level` into the one below. For `2*3+4`, reading 4 with '+'
    // first folds 2*3 to 6, then the '+' entry into the bottom (0+6), then pushes {'+',4}; the
    // final reduce(1) gives 10.
    auto reduce = [&](int level) {
        while (operatorLevel(stack[top].op) >= level) {
            stack[top - 1].value = Combine(stack[top].op, stack[top - 1].value, stack[top].value);
            --top;
        }
    };

    // The first operand is pushed with '+' (or a leading '-') and later combined with the bottom's
    // 0, so `-5` becomes 0-5.
    char pending = '+';
    int count = 0;
    for (;;) {
        scanner_.SkipWhitespace();
        // A definition may stand wherever an operator could start and leaves count and pending as
        // they were: `:x=2; x*3` gives 6.
        if (scanner_.At(':')) {
            scanner_.Advance();
            Definition();
            scanner_.SkipWhitespace();
        } else {
            if (!scanner_.AtEnd() && isOperatorChar(scanner_.Current())) {
                const char c = scanner_.Current();
                // Only a sign may open an expression: `*2` fails here.
                if (count == 0 && c != '+' && c != '-') scanner_.Fail(std::string("Unexpected character: ") + c);
                pending = c;
                scanner_.Advance();
                scanner_.SkipWhitespace();
            } else if (count > 0) {
                scanner_.Fail("Operator expected");
            }
            const long double value = Operand();
            reduce(operatorLevel(pending));
            stack[++top] = {pending, value};
            ++count;
            scanner_.SkipWhitespace();
        }
        // ')' and ';' end this expression unchecked; the Advance below consumes them.
        if (scanner_.AtEnd() || scanner_.At(')') || scanner_.At(';')) break;
    }
    // A text made only of definitions, such as `:x=2;`, fails here after the definition is already
    // stored.
    if (count == 0) scanner_.Fail("Value expected");
    reduce(1);
    // Also at the end of the text: a group or argument left open there counts as closed
    // by a ')' just after the text, and later errors point past that place.
    scanner_.Advance();
    return stack[0].value;
}

long double TParser::Combine(char op, long double a, long double b) const {
    long double result;
    switch (op) {
        // Results are 1 or 0, any nonzero counting as true; both operands are already evaluated,
        // so nothing short-circuits.
        case '|': return (a != 0 || b != 0) ? 1 : 0;
        case '&': return (a != 0 && b != 0) ? 1 : 0;
        case '=': case '#': case '>': case '<': {
            // This also rejects `inf = inf`, since inf - inf is NaN.
            if (std::isnan(a - b)) scanner_.Fail(EInvalidOperation::Message);
            const bool same = SameValue(a, b);
            if (op == '=') return same ? 1 : 0;
            if (op == '#') return same ? 0 : 1;
            // '>' and '<' also require not SameValue, so values SameValue treats as equal are
            // neither greater nor less.
            if (op == '>') return (a > b && !same) ? 1 : 0;
            return (a < b && !same) ? 1 : 0;
        }
        case '+': result = a + b; break;
        case '-': result = a - b; break;
        case '*': result = a * b; break;
        case '/': result = a / b; break;
        case '%': {
            // The sign follows the dividend: 7 % -2 gives quotient -3.5, fraction -0.5, times -2 =
            // 1; -7 % 2 gives -0.5 * 2 = -1.
            const long double quotient = a / b;
            result = (quotient - std::trunc(quotient)) * b;
            break;
        }
        default: result = Power(a, b); break;  // '^'
    }
    // No NaN enters an evaluation, so a NaN result is an invalid operation.
    if (std::isnan(result)) scanner_.Fail(EInvalidOperation::Message);
    return result;
}

long double TParser::Operand() {
    // Each operand costs one step, so repeated evaluations through stored bodies reach
    // MaxEvaluationSteps.
    chargeSteps(1, scanner_.Position());
    if (scanner_.AtEnd()) scanner_.Fail("Value expected");
    const char c = scanner_.Current();
    // A '-' here is the number's own sign, as after the operator in `2*-3`; ParseDecimalNumber
    // judges the whole run, ',' included.
    if (TExpressionScanner::IsDigit(c) || c == '.' || c == ',' || c == '-') return DecimalNumber();
    if (c == '$') return HexNumber();
    if (c == '(') {
        scanner_.Advance();
        // The nested Expression consumes the closing ')' with its final Advance.
        return Expression();
    }
    if (scanner_.AtNameStart()) return SymbolReference();
    scanner_.Fail(std::string("Unexpected character: ") + c);
}

long double TParser::DecimalNumber() {
    const std::int32_t start = scanner_.Position();
    // Operand already checked this first character, so it is taken even when it is '-'.
    scanner_.Advance();
    while (!scanner_.AtEnd()) {
        const char c = scanner_.Current();
        // Positions are 1-based, so Position()-2 indexes the character before Current(); after the
        // first Advance it always exists.
        const char previous = scanner_.Text()[std::size_t(scanner_.Position() - 2)];
        // A sign continues the run only after an exponent letter, so `1e-3` is one number while
        // `1-3` stops at '-'.
        const bool inRun = TExpressionScanner::IsDigit(c) || c == '.' || c == ',' || c == 'E' || c == 'e' ||
                           ((c == '+' || c == '-') && (previous == 'E' || previous == 'e'));
        if (!inRun) break;
        scanner_.Advance();
    }
    const auto run = scanner_.Text().substr(std::size_t(start - 1), std::size_t(scanner_.Position() - start));
    long double value;
    if (!ParseDecimalNumber(run, value)) scanner_.Fail("Invalid number format");
    return value;
}

long double TParser::HexNumber() {
    scanner_.Advance();  // '$'
    bool anyDigit = false;
    bool tooLarge = false;
    std::uint32_t value = 0;
    while (!scanner_.AtEnd() && isHexDigit(scanner_.Current())) {
        anyDigit = true;
        // Shifting a value above 0x0FFFFFFF would lose top bits, so a ninth significant digit
        // fails; leading zeros keep value 0 and cost nothing.
        if (value > 0x0FFFFFFFu) tooLarge = true;
        value = (value << 4) | std::uint32_t(hexValue(scanner_.Current()));
        scanner_.Advance();
    }
    if (!anyDigit || tooLarge) scanner_.Fail("Invalid number format");
    // The 32 bits read as signed: $FFFFFFFF gives -1, $80000000 gives -2147483648.
    return static_cast<std::int32_t>(value);
}

long double TParser::SymbolReference() {
    const std::string_view name = scanner_.ReadName();
    const int index = table_.IndexOf(name);
    if (index < 0) {
        // With ErrorOnUndefined off an unknown name reads as 0; SymbolTable() turns it on for the
        // global table.
        if (table_.ErrorOnUndefined) scanner_.Fail("Undefined symbol: " + std::string(name));
        return 0;
    }
    // Plain values are read without taking a reference.
    if (const auto* value = dynamic_cast<const TSymbolValue*>(table_.Objects(index).get()))
        return value->Value;
    // Held for the whole use, so that a body redefining this name cannot free the symbol
    // (and the text being parsed) under the running evaluation.
    const std::shared_ptr<TSymbol> symbol = table_.Objects(index);
    switch (symbol->Kind) {
        case TSymbol::KindExpression:
            if (auto* expression = dynamic_cast<TSymbolExpression*>(symbol.get()))
                return expression->Evaluate(table_);
            break;
        case TSymbol::KindFunction:
            if (auto* function = dynamic_cast<TSymbolFunction*>(symbol.get())) {
                // One argument expression, whose Expression consumes the closing ')'.
                scanner_.Require('(');
                try {
                    const long double argument = Expression();
                    return function->Evaluate(table_, argument);
                } catch (const EExpressionLimit&) {
                    throw;
                } catch (const Exception& e) {
                    TExpressionScanner::Fail(e.message(), scanner_.Position() - 1);
                }
            }
            break;
        case TSymbol::KindSymbolicFunction:
            if (auto* function = dynamic_cast<TSymbolicFunction*>(symbol.get())) {
                scanner_.Require('(');
                scanner_.SkipWhitespace();
                long double result;
                try {
                    // The function reads its own arguments from this scanner and must stop before
                    // the ')' required below.
                    result = function->EvaluateCall(scanner_, table_);
                } catch (const EExpressionError&) {
                    throw;
                } catch (const Exception& e) {
                    TExpressionScanner::Fail(e.message(), scanner_.Position() - 1);
                }
                scanner_.SkipWhitespace();
                scanner_.Require(')');
                return result;
            }
            break;
    }
    // Reached when an object's type does not match its Kind.
    scanner_.Fail("Unknown symbol type: " + std::string(name));
}

void TParser::Definition() {
    scanner_.SkipWhitespace();
    if (!scanner_.AtNameStart()) scanner_.Fail("Name expected");
    const std::string name(scanner_.ReadName());
    scanner_.SkipWhitespace();
    // `:name = expr` is evaluated now and stored as a value; the nested Expression also consumes
    // the ending ';'.
    if (scanner_.At('=')) {
        scanner_.Advance();
        const long double value = Expression();
        table_.DefineSymbol(name, std::make_shared<TSymbolValue>(value));
        return;
    }
    if (!scanner_.At('(')) scanner_.Fail("= or ( expected");
    scanner_.Advance();
    scanner_.SkipWhitespace();
    std::string argument;
    if (scanner_.AtNameStart()) {
        argument = scanner_.ReadName();
        scanner_.SkipWhitespace();
    } else if (!scanner_.At(')')) {
        scanner_.Fail("Name expected");
    }
    scanner_.Require(')');
    scanner_.SkipWhitespace();
    scanner_.Require('=');
    scanner_.SkipWhitespace();
    std::string body = Body();
    // `:name() = body` stores an expression, `:name(x) = body` a one-argument function; either way
    // the body is kept as text and evaluated on each use.
    if (argument.empty())
        table_.DefineSymbol(name, std::make_shared<TSymbolExpression>(std::move(body)));
    else
        table_.DefineSymbol(name, std::make_shared<TExpressionFunction>(std::move(body), std::move(argument)));
}

// The stored text of a definition: up to the next ';' whatever the parentheses, trimmed,
// with tabs and line breaks made spaces.
std::string TParser::Body() {
    const std::int32_t start = scanner_.Position();
    const std::string_view rest = scanner_.Text().substr(std::size_t(start - 1));
    // Without a ';' find gives npos, and min makes the body run to the end of the text.
    const std::size_t end = std::min(rest.find(';'), rest.size());
    // Steps past the ';' when there is one, so this kind of definition consumes it as a value
    // definition does.
    scanner_.SetPosition(start + std::int32_t(end) + (end < rest.size() ? 1 : 0));

    std::string_view body = rest.substr(0, end);
    while (!body.empty() && TExpressionScanner::IsWhitespace(body.front())) body.remove_prefix(1);
    while (!body.empty() && TExpressionScanner::IsWhitespace(body.back())) body.remove_suffix(1);
    // `:f() = ;` fails here, at the place where the body would start.
    if (body.empty()) TExpressionScanner::Fail("Expression is empty", start);
    std::string text(body);
    for (char& c : text) {
        if (TExpressionScanner::IsWhitespace(c)) c = ' ';
    }
    return text;
}

using TRegistry = std::vector<std::pair<std::string, TSymbolicFunctionClass>>;

// Kept apart from any table, so ResetSymbols and tables built later recreate every registered
// function.
TRegistry& symbolicFunctionRegistry() {
    static TRegistry registry;
    return registry;
}

// Created on the first SymbolTable() call.
std::unique_ptr<TSymbolTable>& symbolTableInstance() {
    static std::unique_ptr<TSymbolTable> table;
    return table;
}

}  // namespace

long double TStandardFunction::Evaluate(TSymbolTable&, long double x) {
    const long double result = Routine(x);
    // SymbolReference turns this into an EExpressionError placed at the call.
    if (std::isnan(result)) throw EInvalidOperation();
    return result;
}

long double TExpressionFunction::Evaluate(TSymbolTable& table, long double x) {
    // Bound before the busy check, so when the guard throws on recursion the binding is still
    // undone; while the body runs, the argument shadows any symbol of that name.
    TSymbolBinding argument(table, ArgumentName, x);
    TBusyGuard busy(Busy);
    return EvaluateExpression(Expression, &table);
}

long double TSymbolExpression::Evaluate(TSymbolTable& table) {
    TBusyGuard busy(Busy);
    return EvaluateExpression(Expression, &table);
}

TSymbolTable::TSymbolTable() {
    // DefineSymbol and TSymbolBinding check IndexOf before adding, so a name already present is
    // replaced in place.
    SetSorted(true);
    SetDuplicates(TDuplicates::Ignore);
    AddStandardSymbols();
}

TSymbol* TSymbolTable::DefineSymbol(std::string_view name, std::shared_ptr<TSymbol> symbol) {
    // Taken before the move; the table's shared_ptr owns the symbol.
    TSymbol* defined = symbol.get();
    const int index = IndexOf(name);
    if (index >= 0)
        PutObject(index, std::move(symbol));
    else
        AddObject(std::string(name), std::move(symbol));
    return defined;
}

TSymbol* TSymbolTable::FindSymbol(std::string_view name) const {
    const int index = IndexOf(name);
    return index >= 0 ? Objects(index).get() : nullptr;
}

void TSymbolTable::RemoveSymbol(std::string_view name) {
    const int index = IndexOf(name);
    // Unknown names throw rather than being ignored.
    if (index < 0) throw Exception("Symbol not found");
    Delete(index);
}

void TSymbolTable::ResetSymbols() {
    // Drops every user definition and restores the standard set, registered symbolic functions
    // included.
    Clear();
    AddStandardSymbols();
}

void TSymbolTable::AddStandardSymbols() {
    DefineSymbol("pi", std::make_shared<TSymbolValue>(std::numbers::pi_v<long double>));
    DefineSymbol("e", std::make_shared<TSymbolValue>(std::exp(1.0L)));
    DefineSymbol("inf", std::make_shared<TSymbolValue>(std::numeric_limits<long double>::infinity()));
    DefineSymbol("kb", std::make_shared<TSymbolValue>(1024));
    DefineSymbol("Mb", std::make_shared<TSymbolValue>(1048576));
    DefineSymbol("Gb", std::make_shared<TSymbolValue>(1073741824));
    for (const auto& routine : StandardRoutines())
        DefineSymbol(routine.Name, std::make_shared<TStandardFunction>(routine.Routine, routine.Description));
    using TMode = TOptimizationFunction::TMode;
    DefineSymbol("num.argmin", std::make_shared<TOptimizationFunction>(TMode::ArgMin));
    DefineSymbol("num.min", std::make_shared<TOptimizationFunction>(TMode::Min));
    DefineSymbol("num.root", std::make_shared<TOptimizationFunction>(TMode::Root));
    DefineSymbol("num.solve", std::make_shared<TOptimizationFunction>(TMode::Solve));
    DefineSymbol("num.Guess", std::make_shared<TParameterValue>(0.500000001L));
    // Registered functions come last, so one registered under a standard name replaces it.
    for (const auto& [name, create] : symbolicFunctionRegistry()) DefineSymbol(name, create());
}

TSymbolBinding::TSymbolBinding(TSymbolTable& table, std::string_view name, long double value)
    : table_(table), name_(name), value_(std::make_shared<TSymbolValue>(value)) {
    // The displaced symbol is kept in setAside_ for the destructor to restore.
    const int index = table_.IndexOf(name_);
    if (index >= 0) {
        setAside_ = table_.Objects(index);
        table_.PutObject(index, value_);
    } else {
        table_.AddObject(name_, value_);
    }
}

TSymbolBinding::~TSymbolBinding() {
    // Looks the name up again, since definitions made meanwhile may move it; a definition of this
    // name made during the binding is replaced or deleted here.
    const int index = table_.IndexOf(name_);
    if (setAside_) {
        if (index >= 0)
            table_.PutObject(index, std::move(setAside_));
        else
            table_.AddObject(name_, std::move(setAside_));
    } else if (index >= 0) {
        table_.Delete(index);
    }
}

TConfirmedEvaluation::TConfirmedEvaluation(bool confirmed) : previous_(evaluationConfirmed) {
    // The previous flag is saved so scopes nest; the destructor restores it.
    evaluationConfirmed = confirmed;
}

TConfirmedEvaluation::~TConfirmedEvaluation() { evaluationConfirmed = previous_; }

bool TConfirmedEvaluation::Active() { return evaluationConfirmed; }

// Gives the enclosed work a fresh count and restores the outer count afterwards, so its steps
// never count against the outer evaluation.
TSeparateStepBudget::TSeparateStepBudget() : saved_(context.steps) { context.steps = 0; }

TSeparateStepBudget::~TSeparateStepBudget() { context.steps = saved_; }

long double EvaluateExpression(std::string_view text, TSymbolTable* table) {
    if (text.empty()) throw EExpressionError("Expression is empty", 0);
    // Only the outermost evaluation resets the count; nested ones (stored bodies, texts re-read by
    // solvers) keep adding to it.
    if (context.depth == 0) context.steps = 0;
    // Long texts cost in proportion, so re-parsing one (a solver's argument) is bounded too.
    chargeSteps(std::int64_t(text.size() / 16), 1);
    // A null table selects the global one.
    TParser parser(text, table ? *table : SymbolTable());
    return parser.Expression();
}

TSymbolTable& SymbolTable() {
    auto& table = symbolTableInstance();
    // Built on first use, with undefined names treated as errors.
    if (!table) {
        table = std::make_unique<TSymbolTable>();
        table->ErrorOnUndefined = true;
    }
    return *table;
}

void RegisterSymbolicFunction(std::string name, TSymbolicFunctionClass create) {
    // Defined in the global table at once when it already exists, and recorded so later tables and
    // ResetSymbols get it too.
    if (const auto& table = symbolTableInstance()) table->DefineSymbol(name, create());
    symbolicFunctionRegistry().emplace_back(std::move(name), create);
}

}  // namespace quillary
