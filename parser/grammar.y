/* The LALR(1) grammar of the modelling language (new and old syntax) and of the query language.
 *
 * The parser builds nothing itself: every action calls the current builder
 * (parserState.builder). Each call is preceded by setSourceRange with the range of the symbols
 * the call belongs to, and guarded: a TypeException from the builder is reported through
 * reportError and the parse goes on; any other exception leaves the parser.
 *
 * The first token of a parse is a start token that the entry points inject (parse.cpp); it
 * selects what kind of text is parsed. The terminal declarations below fix the order in which
 * syntax-error messages name expected tokens: keep them in this order.
 */

%code requires {
#include "parser/internal/parse_state.h"
}

%code {
#include "modeldoc/kind.h"
#include "modeldoc/type_exception.h"

#include <string_view>

// The value stacks are fixed arrays of 200 entries that never grow: deeper nesting is reported
// as "$memory_exhausted".
#define YYINITDEPTH 200
#define YYMAXDEPTH 200

// The parser's English messages become message keys before they are reported.
#define YY_(Message) QORL::internal::syntaxMessageKey(Message)

// The message buffer is tracked so that an exception escaping the parser cannot leak it.
#define YYMALLOC QORL::internal::allocateMessageBuffer
#define YYFREE QORL::internal::freeMessageBuffer

// A production's range runs from the start of its first symbol to the end of its last; an empty
// production's range is empty and lies at the end of the symbol below it.
#define YYLLOC_DEFAULT(Current, Rhs, N)                          \
    do {                                                         \
        if (N) {                                                 \
            (Current).start = YYRHSLOC(Rhs, 1).start;            \
            (Current).end = YYRHSLOC(Rhs, N).end;                \
        } else {                                                 \
            (Current).start = (Current).end = YYRHSLOC(Rhs, 0).end; \
        }                                                        \
    } while (0)

int qorl_lex();
void qorl_error(const char* message);

namespace {

QORL::ParserBuilder& builder() { return *QORL::internal::parserState.builder; }

}  // namespace

// CALL(@i, @j, slot(args)): the builder call slot(args) located from the start of symbol i to the
// end of symbol j, with its TypeException reported instead of thrown.
#define CALL(First, Last, ...)                                       \
    do {                                                             \
        builder().setSourceRange((First).start, (Last).end);         \
        try {                                                        \
            builder().__VA_ARGS__;                                   \
        } catch (const QORL::TypeException& typeError) {             \
            builder().reportError(typeError);                        \
        }                                                            \
    } while (0)

// ABANDON(@range, endSlot(name)): the End event of a quantifier whose header is discarded (see
// the %destructor below), over a false placeholder body, reported like any builder error.
#define ABANDON(Range, ...)              \
    do {                                 \
        CALL(Range, Range, exprFalse()); \
        CALL(Range, Range, __VA_ARGS__); \
    } while (0)

using namespace QORL;
using QORL::internal::parserState;
}

%define api.prefix {qorl_}
%define api.value.type {QORL::internal::SemanticValue}
%define api.location.type {QORL::internal::SourceRange}
%define parse.error verbose
%locations

/* 'A' and 'E' followed by '[' at the start of a property begin the until and expectation
 * queries (shift), never a subscript of an identifier named A or E; an else after a loop whose
 * body is an if without else belongs to that if (shift). */
%expect 3

%initial-action {
    @$.start = @$.end = QORL::internal::UNKNOWN_POSITION;
    $$.string = "";
    $$.number = 0;
    $$.floating = 0.0;
};

/* Terminals, in the order that error messages list them. */
%token T_ASSIGNMENT T_ASSPLUS T_ASSMINUS T_ASSMULT T_ASSDIV T_ASSMOD T_ASSOR T_ASSAND T_ASSXOR
%token T_ASSLSHIFT T_ASSRSHIFT
%token T_EXCLAM T_INCREMENT T_DECREMENT
%token T_POWOP T_MULT T_DIV T_MOD T_PLUS T_MINUS T_OR T_XOR T_LSHIFT T_RSHIFT T_BOOL_AND T_BOOL_OR
%token T_KW_AND T_KW_OR T_KW_XOR T_KW_IMPLY T_KW_NOT
%token T_SUP T_INF
%token T_ABS T_FABS T_FMOD T_FMA T_FMAX T_FMIN T_FDIM T_EXP T_EXP2 T_EXPM1 T_LN T_LOG T_LOG10 T_LOG2
%token T_LOG1P T_POW T_SQRT T_CBRT T_HYPOT T_SIN T_COS T_TAN T_ASIN T_ACOS T_ATAN T_ATAN2 T_SINH
%token T_COSH T_TANH T_ASINH T_ACOSH T_ATANH T_ERF T_ERFC T_TGAMMA T_LGAMMA T_CEIL T_FLOOR T_TRUNC
%token T_ROUND T_FINT T_LDEXP T_ILOGB T_LOGB T_NEXTAFTER T_NEXTTOWARD T_COPYSIGN T_FPCLASSIFY
%token T_ISFINITE T_ISINF T_ISNAN T_ISNORMAL T_SIGNBIT T_ISUNORDERED T_RANDOM T_RANDOM_ARCSINE
%token T_RANDOM_BETA T_RANDOM_GAMMA T_RANDOM_NORMAL T_RANDOM_POISSON T_RANDOM_TRI T_RANDOM_WEIBULL
%token T_FORALL T_EXISTS T_FOREACH T_SUM
%token T_LT T_LEQ T_EQ T_NEQ T_GEQ T_GT
%token T_FOR T_WHILE T_DO T_BREAK T_CONTINUE T_SWITCH T_IF T_ELSE T_CASE T_DEFAULT T_RETURN T_ASSERT
%token T_PRIORITY T_TYPEDEF T_STRUCT T_CONST T_OLDCONST T_URGENT T_BROADCAST T_TRUE T_FALSE T_META
%token T_SYSTEM T_PROCESS T_STATE T_BRANCHPOINT T_COMMIT T_INIT T_TRANS T_SELECT T_GUARD T_SYNC
%token T_ASSIGN T_PROBABILITY T_BEFORE T_AFTER T_PROGRESS T_ARROW T_UNCONTROL_ARROW T_IO T_QUERY
%token T_DEADLOCK T_EF T_EG T_AF T_AG T_LEADSTO T_RESULTSET T_EF_PLUS T_AG_PLUS T_EF_MULT T_AG_MULT
%token T_SCENARIO T_CONTROL T_CONTROL_T T_SIMULATION T_MINEXP T_MAXEXP T_MINPR T_MAXPR T_STRATEGY
%token T_LOAD_STRAT T_SAVE_STRAT T_SUBJECT T_IMITATE T_SIMULATE T_GANTT T_PMAX T_PROBA T_DIAMOND
%token T_BOX T_HASH
%token T_ERROR T_ID T_TYPENAME T_NAT T_FLOATING T_POS_NEG_MAX T_IMPORT T_CHARARR T_LOCATION
%token T_BOOL T_INT T_CHAN T_CLOCK T_VOID T_SCALAR T_DOUBLE T_STRING
/* Start tokens: injected by the entry points, never scanned. */
%token T_NEW T_NEW_DECLARATION T_NEW_LOCAL_DECL T_NEW_INST T_NEW_SYSTEM T_NEW_PARAMETERS
%token T_NEW_INVARIANT T_NEW_GUARD T_NEW_SYNC T_NEW_ASSIGN T_NEW_SELECT T_EXPONENTIALRATE
%token T_OLD T_OLD_DECLARATION T_OLD_LOCAL_DECL T_OLD_INST T_OLD_PARAMETERS T_OLD_INVARIANT
%token T_OLD_GUARD T_OLD_ASSIGN T_PROPERTY T_EXPRESSION T_EXPRESSION_LIST T_XTA_PROCESS
%token T_INSTANCELINE T_MESSAGE T_UPDATE T_CONDITION
%token T_MITL_AND T_MITL_OR T_MITL_NEXT T_DYNAMIC T_HYBRID T_SPAWN T_EXIT T_NUMOF
%token 'A' 'M' 'U' 'W' 'R' '?' ':' '&' T_MIN T_MAX
%token UOPERATOR /* carries the precedence of prefix operators only */
%token '(' ')' '[' ']' '.' '\'' ';' ',' '{' '}' 'E' '\n'

/* Precedence, loosest first. The quantifiers over a type and foreach over a template take the
 * longest body (their level is below everything), so that "foreach (p : D) p.x = 0" assigns in
 * each process; sum over a template binds like a prefix operator: its body is one operand with
 * its postfix operators ("sum (p : D) p.x + 1" adds 1 to the sum of p.x). */
%precedence T_FORALL T_EXISTS T_SUM T_FOREACH
%right T_ASSIGNMENT T_ASSPLUS T_ASSMINUS T_ASSMULT T_ASSDIV T_ASSMOD T_ASSOR T_ASSAND T_ASSXOR T_ASSLSHIFT T_ASSRSHIFT '?' ':'
%left T_KW_IMPLY T_KW_OR T_KW_XOR T_BOOL_OR
%left T_KW_AND T_BOOL_AND
%left T_OR
%left T_XOR
%left '&'
%left T_EQ T_NEQ
%left T_LT T_LEQ T_GEQ T_GT
%left T_MIN T_MAX
%left T_LSHIFT T_RSHIFT
%left T_PLUS T_MINUS
%left T_MULT T_DIV T_MOD
%left T_POWOP
%precedence UOPERATOR
%precedence '(' '[' '.' '\''
%right T_INCREMENT T_DECREMENT

/* A quantifier whose body a syntax error cut off loses its header from the stack, while the
 * parser recovers at an enclosing production or gives up; its End event is then made over a
 * false body, so that the scope its Begin event opened is closed for the texts after it. An
 * error that a production inside the body recovers from leaves the header in place, and the
 * quantifier ends as usual. */
%destructor { ABANDON(@$, exprSumEnd($$.string)); } SumHeader
%destructor { ABANDON(@$, exprForAllEnd($$.string)); } ForAllHeader
%destructor { ABANDON(@$, exprExistsEnd($$.string)); } ExistsHeader
%destructor { ABANDON(@$, exprForAllDynamicEnd($$.string)); } ForAllDynamicHeader
%destructor { ABANDON(@$, exprExistsAllDynamicEnd($$.string)); } ExistsDynamicHeader
%destructor { ABANDON(@$, exprSumDynamicEnd($$.string)); } SumDynamicHeader
%destructor { ABANDON(@$, exprForeachDynamicEnd($$.string)); } ForeachDynamicHeader

%start Tolmar

%%

/*********************************************************************************************
 * Start productions
 */

Tolmar:
      T_NEW XTA                              { CALL(@2, @2, documentEnd()); }
    | T_NEW_DECLARATION Declarations
    | T_NEW_LOCAL_DECL ProcLocalDeclList
    | T_NEW_INST Declarations
    | T_NEW_SYSTEM XTA
    | T_NEW_PARAMETERS ParameterList
    | T_NEW_INVARIANT Expression
    | T_NEW_SELECT SelectList
    | T_NEW_GUARD Expression                 { CALL(@2, @2, procGuard()); }
    | T_NEW_SYNC SyncExpr
    | T_NEW_ASSIGN ExprList                  { CALL(@2, @2, procUpdate()); }
    | T_PROBABILITY Expression               { CALL(@2, @2, procProb()); }
    | T_OLD OldXTA                           { CALL(@2, @2, documentEnd()); }
    | T_OLD_DECLARATION OldDeclaration
    | T_OLD_LOCAL_DECL OldVarDeclList
    | T_OLD_INST Instantiations
    | T_OLD_PARAMETERS OldProcParamList
    | T_OLD_INVARIANT OldInvariant
    | T_OLD_GUARD OldGuardList               { CALL(@2, @2, procGuard()); }
    | T_OLD_ASSIGN ExprList                  { CALL(@2, @2, procUpdate()); }
    | T_PROPERTY PropertyList
    | T_EXPRESSION Expression
    | T_EXPRESSION_LIST ExprList
    | T_XTA_PROCESS ProcDecl
    | T_EXPONENTIALRATE ExpRate
    | T_MESSAGE MessExpr
    | T_UPDATE ExprList                      { CALL(@2, @2, procLscUpdate()); }
    | T_CONDITION Expression                 { CALL(@2, @2, procCondition()); }
    | T_INSTANCELINE InstanceLineExpression
    ;

/*********************************************************************************************
 * Whole models, instantiations and the system line
 */

XTA:
      Declarations System QueryList
    ;

Instantiations:
      %empty
    | Instantiations Instantiation
    | error ';'
    ;

Instantiation:
      NonTypeId OptionalInstanceParameterList T_ASSIGNMENT NonTypeId '('
          { CALL(@1, @4, instantiationBegin($1.string, $2.number, $4.string)); }
      ArgList ')' ';'
          { CALL(@$, @$, instantiationEnd($1.string, $2.number, $4.string, $7.number)); }
    ;

OptionalInstanceParameterList:
      %empty                                 { $$.number = 0; }
    | '(' ')'                                { $$.number = 0; }
    | '(' ParameterList ')'                  { $$.number = $2.number; }
    ;

InstanceLineExpression:
      NonTypeId                              { CALL(@$, @$, instanceName($1.string, false)); }
    | NonTypeId '('                          { CALL(@1, @1, instanceNameBegin($1.string)); }
      ArgList ')'                            { CALL(@$, @$, instancNameEnd($1.string, $4.number)); }
    ;

System:
      SysDecl Progress GanttDecl
    ;

PriorityDecl:
      T_CHAN T_PRIORITY ChannelList ';'
    | T_CHAN T_PRIORITY error ';'
    ;

ChannelList:
      ChanElement                            { CALL(@$, @$, beginChanPriority()); }
    | ChannelList ',' ChanElement            { CALL(@$, @$, addChanPriority(',')); }
    | ChannelList T_LT ChanElement           { CALL(@$, @$, addChanPriority('<')); }
    ;

ChanElement:
      ChanExpression
    | T_DEFAULT                              { CALL(@$, @$, defaultChanPriority()); }
    ;

ChanExpression:
      NonTypeId                              { CALL(@$, @$, exprId($1.string)); }
    | ChanExpression '[' Expression ']'      { CALL(@$, @$, exprArray()); }
    ;

SysDecl:
      T_SYSTEM ProcessList ';'               { CALL(@1, @1, processListEnd()); }
    | T_SYSTEM error ';'                     { CALL(@1, @1, processListEnd()); }
    ;

ProcessList:
      NonTypeId                              { CALL(@$, @$, process($1.string)); }
    | ProcessList ',' NonTypeId              { CALL(@3, @3, process($3.string)); }
    | ProcessList ProcLessThan NonTypeId     { CALL(@3, @3, process($3.string)); }
    ;

ProcLessThan:
      T_LT                                   { CALL(@$, @$, incProcPriority()); }
    ;

Progress:
      %empty
    | T_PROGRESS '{' ProgressMeasureList '}'
    ;

ProgressMeasureList:
      %empty
    | ProgressMeasureList Expression ':' Expression ';'
                                             { CALL(@2, @4, declProgress(true)); }
    | ProgressMeasureList Expression ';'     { CALL(@2, @2, declProgress(false)); }
    ;

GanttDecl:
      %empty
    | T_GANTT '{' GanttDef '}'
    ;

GanttDef:
      %empty
    | GanttDef NonTypeId                     { CALL(@2, @2, ganttDeclStart($2.string)); }
      GanttArgs ':' GanttExprList ';'        { CALL(@2, @6, ganttDeclEnd()); }
    ;

GanttArgs:
      %empty
    | '(' GanttDeclSelect ')'
    ;

GanttDeclSelect:
      Id ':' Type                            { CALL(@$, @$, ganttDeclSelect($1.string)); }
    | GanttDeclSelect ',' Id ':' Type        { CALL(@3, @5, ganttDeclSelect($3.string)); }
    ;

GanttExprList:
      GanttExpr
    | GanttExprList ',' GanttExpr
    ;

GanttExpr:
      Expression T_ARROW Expression          { CALL(@$, @$, ganttStart()); CALL(@$, @$, ganttEntryEnd()); }
    | T_FOR                                  { CALL(@1, @1, ganttStart()); }
      '(' GanttEntrySelect ')' Expression T_ARROW Expression
                                             { CALL(@1, @7, ganttEntryEnd()); }
    ;

GanttEntrySelect:
      Id ':' Type                            { CALL(@$, @$, ganttEntrySelect($1.string)); }
    | GanttEntrySelect ',' Id ':' Type       { CALL(@3, @5, ganttEntrySelect($3.string)); }
    ;

/*********************************************************************************************
 * Declarations
 */

Declarations:
      %empty
    | Declarations FunctionDecl
    | Declarations ExternDecl
    | Declarations VariableDecl
    | Declarations TypeDecl
    | Declarations ProcDecl
    | Declarations BeforeUpdateDecl
    | Declarations AfterUpdateDecl
    | Declarations Instantiation
    | Declarations PriorityDecl
    | Declarations DynamicDeclaration
    | error ';'
    ;

DynamicDeclaration:
      T_DYNAMIC NonTypeId OptionalParameterList
          { CALL(@1, @3, declDynamicTemplate($2.string)); }
      ';'
    ;

BeforeUpdateDecl:
      T_BEFORE '{' ExprList '}'              { CALL(@3, @3, beforeUpdate()); }
    ;

AfterUpdateDecl:
      T_AFTER '{' ExprList '}'               { CALL(@3, @3, afterUpdate()); }
    ;

FunctionDecl:
      Type Id OptionalParameterList '{'      { CALL(@1, @2, declFuncBegin($2.string)); }
      BlockLocalDeclList StatementList EndBlock
                                             { CALL(@8, @8, declFuncEnd()); }
    ;

EndBlock:
      '}'
    | error
    ;

ExternDecl:
      T_IMPORT T_CHARARR                     { CALL(@2, @2, dynamicLoad($2.string)); }
      FwdDeclBlock
    ;

FwdDeclBlock:
      '{' FwdDeclList '}' ';'
    | FwdDecl ';'
    ;

FwdDeclList:
      FwdDecl ';'
    | FwdDeclList FwdDecl ';'
    ;

FwdDecl:
      Id T_ASSIGNMENT Type Id OptionalParameterList
                                             { CALL(@1, @4, declExternalFunc($4.string, $1.string)); }
    | Type Id OptionalParameterList          { CALL(@1, @2, declExternalFunc($2.string, $2.string)); }
    ;

OptionalParameterList:
      '(' ')'
    | '(' ParameterList ')'
    | '(' error ')'
    ;

ParameterList:
      Parameter                              { $$.number = 1; }
    | ParameterList ',' Parameter            { $$.number = $1.number + 1; }
    ;

Parameter:
      Type '&' NonTypeId ArrayDecl           { CALL(@$, @$, declParameter($3.string, true)); }
    | Type NonTypeId ArrayDecl               { CALL(@$, @$, declParameter($2.string, false)); }
    ;

VariableDecl:
      Type DeclIdList ';'                    { CALL(@$, @$, typePop()); }
    | Type error ';'
    ;

DeclIdList:
      DeclId
    | DeclIdList ',' DeclId
    ;

DeclId:
      Id                                     { CALL(@1, @1, typeDuplicate()); }
      ArrayDecl VarInit                      { CALL(@$, @$, declVar($1.string, $4.number != 0)); }
    ;

VarInit:
      %empty                                 { $$.number = 0; }
    | T_ASSIGNMENT Initializer               { $$.number = 1; }
    ;

Initializer:
      Expression
    | '{' FieldInitList '}'                  { CALL(@$, @$, declInitialieserList($2.number)); }
    ;

FieldInitList:
      FieldInit                              { $$.number = 1; }
    | FieldInitList ',' FieldInit            { $$.number = $1.number + 1; }
    ;

FieldInit:
      Id ':' Initializer                     { CALL(@$, @$, declFieldInit($1.string)); }
    | Initializer                            { CALL(@$, @$, declFieldInit("")); }
    ;

/* The dimension counter is saved and restored around each declarator, so that a record type
 * used as an index type (whose fields have declarators of their own) cannot disturb it. */
ArrayDecl:
      { $$.number = parserState.arrayDimensions; parserState.arrayDimensions = 0; }
      ArrayDecl2
      { parserState.arrayDimensions = $1.number; }
    ;

ArrayDecl2:
      %empty
    | '[' Expression ']' ArrayDecl2
          { CALL(@1, @3, typeArrayOfSize(parserState.arrayDimensions)); }
    | '[' Type ']' { ++parserState.arrayDimensions; } ArrayDecl2
          { CALL(@1, @3, typeArrayOfType(parserState.arrayDimensions)); --parserState.arrayDimensions; }
    | '[' error ']' ArrayDecl2
    ;

TypeDecl:
      T_TYPEDEF Type TypeIdList ';'          { CALL(@$, @$, typePop()); }
    | T_TYPEDEF error ';'
    ;

TypeIdList:
      TypeId
    | TypeIdList ',' TypeId
    ;

TypeId:
      Id                                     { CALL(@1, @1, typeDuplicate()); }
      ArrayDecl                              { CALL(@$, @$, declTypeDef($1.string)); }
    ;

Type:
      T_TYPENAME                             { CALL(@$, @$, typeName(0, $1.string)); }
    | TypePrefix T_TYPENAME                  { CALL(@$, @$, typeName($1.number, $2.string)); }
    | T_STRUCT '{' FieldDeclList '}'         { CALL(@$, @$, typeStruct(0, $3.number)); }
    | TypePrefix T_STRUCT '{' FieldDeclList '}'
                                             { CALL(@$, @$, typeStruct($1.number, $4.number)); }
    | T_STRUCT '{' error '}'                 { CALL(@$, @$, typeStruct(0, 0)); }
    | TypePrefix T_STRUCT '{' error '}'      { CALL(@$, @$, typeStruct(0, 0)); }
    | T_BOOL                                 { CALL(@$, @$, typeBool(0)); }
    | TypePrefix T_BOOL                      { CALL(@$, @$, typeBool($1.number)); }
    | T_DOUBLE                               { CALL(@$, @$, typeDouble(0)); }
    | TypePrefix T_DOUBLE                    { CALL(@$, @$, typeDouble($1.number)); }
    | T_STRING                               { CALL(@$, @$, typeString(0)); }
    | TypePrefix T_STRING                    { CALL(@$, @$, typeString($1.number)); }
    | T_INT                                  { CALL(@$, @$, typeInt(0)); }
    | TypePrefix T_INT                       { CALL(@$, @$, typeInt($1.number)); }
    | T_INT '[' Expression ',' Expression ']'
                                             { CALL(@$, @$, typeBoundedInt(0)); }
    | TypePrefix T_INT '[' Expression ',' Expression ']'
                                             { CALL(@$, @$, typeBoundedInt($1.number)); }
    | T_CHAN                                 { CALL(@$, @$, typeChannel(0)); }
    | TypePrefix T_CHAN                      { CALL(@$, @$, typeChannel($1.number)); }
    | T_CLOCK                                { CALL(@$, @$, typeClock(0)); }
    | T_HYBRID T_CLOCK                       { CALL(@1, @1, typeClock(ParserBuilder::PREFIX_HYBRID)); }
    | T_VOID                                 { CALL(@$, @$, typeVoid()); }
    | T_SCALAR '[' Expression ']'            { CALL(@$, @$, typeScalar(0)); }
    | TypePrefix T_SCALAR '[' Expression ']' { CALL(@$, @$, typeScalar($1.number)); }
    ;

FieldDeclList:
      FieldDecl                              { $$.number = $1.number; }
    | FieldDeclList FieldDecl                { $$.number = $1.number + $2.number; }
    ;

FieldDecl:
      Type FieldDeclIdList ';'               { $$.number = $2.number; CALL(@$, @$, typePop()); }
    ;

FieldDeclIdList:
      FieldDeclId                            { $$.number = 1; }
    | FieldDeclIdList ',' FieldDeclId        { $$.number = $1.number + 1; }
    ;

FieldDeclId:
      Id                                     { CALL(@1, @1, typeDuplicate()); }
      ArrayDecl                              { CALL(@$, @$, structField($1.string)); }
    ;

TypePrefix:
      T_URGENT                               { $$.number = ParserBuilder::PREFIX_URGENT; }
    | T_BROADCAST                            { $$.number = ParserBuilder::PREFIX_BROADCAST; }
    | T_URGENT T_BROADCAST                   { $$.number = ParserBuilder::PREFIX_URGENT_BROADCAST; }
    | T_CONST                                { $$.number = ParserBuilder::PREFIX_CONST; }
    | T_META                                 { $$.number = ParserBuilder::PREFIX_META; }
    ;

/*********************************************************************************************
 * Templates, locations and edges
 */

ProcDecl:
      T_PROCESS Id OptionalParameterList '{'
          { CALL(@1, @4, lscProcBegin($2.string, true, std::string(), std::string())); }
      ProcBody '}'                           { CALL(@6, @7, procEnd()); }
    ;

ProcBody:
      ProcLocalDeclList States LocFlags Init Transitions
    | ProcLocalDeclList States Branchpoints LocFlags Init Transitions
    | %empty
    ;

ProcLocalDeclList:
      %empty
    | ProcLocalDeclList FunctionDecl
    | ProcLocalDeclList VariableDecl
    | ProcLocalDeclList TypeDecl
    ;

States:
      T_STATE StateDeclList ';'
    | T_STATE error ';'
    ;

StateDeclList:
      StateDecl
    | StateDeclList ',' StateDecl
    ;

StateDecl:
      NonTypeId                              { CALL(@$, @$, procState($1.string, false, false)); }
    | NonTypeId '{' ';' ExpRate '}'          { CALL(@$, @$, procState($1.string, false, true)); }
    | NonTypeId '{' Expression '}'           { CALL(@$, @$, procState($1.string, true, false)); }
    | NonTypeId '{' Expression ';' ExpRate '}'
                                             { CALL(@$, @$, procState($1.string, true, true)); }
    | NonTypeId '{' error '}'                { CALL(@$, @$, procState($1.string, false, false)); }
    ;

Branchpoints:
      T_BRANCHPOINT BranchpointDeclList ';'
    | T_BRANCHPOINT error ';'
    ;

BranchpointDeclList:
      BranchpointDecl
    | BranchpointDeclList ',' BranchpointDecl
    ;

BranchpointDecl:
      NonTypeId                              { CALL(@$, @$, procBranchpoint($1.string)); }
    ;

LocFlags:
      %empty
    | LocFlags Commit
    | LocFlags Urgent
    ;

Commit:
      T_COMMIT CStateList ';'
    | T_COMMIT error ';'
    ;

Urgent:
      T_URGENT UStateList ';'
    | T_URGENT error ';'
    ;

CStateList:
      NonTypeId                              { CALL(@$, @$, procStateCommit($1.string)); }
    | CStateList ',' NonTypeId               { CALL(@$, @$, procStateCommit($3.string)); }
    ;

UStateList:
      NonTypeId                              { CALL(@$, @$, procStateUrgent($1.string)); }
    | UStateList ',' NonTypeId               { CALL(@$, @$, procStateUrgent($3.string)); }
    ;

Init:
      T_INIT NonTypeId ';'                   { CALL(@$, @$, procStateInit($2.string)); }
    | error ';'
    ;

Transitions:
      %empty
    | T_TRANS TransitionList ';'
    | T_TRANS error ';'
    ;

TransitionList:
      Transition
    | TransitionList ',' TransitionOpt
    ;

Transition:
      NonTypeId T_ARROW NonTypeId '{'
          { CALL(@1, @3, procEdgeBegin($1.string, $3.string, true, "")); }
      Select Guard Sync Assign Probability '}'
          { parserState.lastSource = $1.string; CALL(@1, @9, procEdgeEnd($1.string, $3.string)); }
    | NonTypeId T_UNCONTROL_ARROW NonTypeId '{'
          { CALL(@1, @3, procEdgeBegin($1.string, $3.string, false, "")); }
      Select Guard Sync Assign Probability '}'
          { parserState.lastSource = $1.string; CALL(@1, @9, procEdgeEnd($1.string, $3.string)); }
    ;

TransitionOpt:
      T_ARROW NonTypeId '{'
          { CALL(@1, @2, procEdgeBegin(parserState.lastSource.c_str(), $2.string, true, "")); }
      Select Guard Sync Assign '}'
          { CALL(@1, @7, procEdgeEnd(parserState.lastSource.c_str(), $2.string)); }
    | T_UNCONTROL_ARROW NonTypeId '{'
          { CALL(@1, @2, procEdgeBegin(parserState.lastSource.c_str(), $2.string, false, "")); }
      Select Guard Sync Assign '}'
          { CALL(@1, @7, procEdgeEnd(parserState.lastSource.c_str(), $2.string)); }
    | Transition
    ;

Select:
      %empty
    | T_SELECT SelectList ';'
    ;

SelectList:
      Id ':' Type                            { CALL(@$, @$, procSelect($1.string)); }
    | SelectList ',' Id ':' Type             { CALL(@3, @5, procSelect($3.string)); }
    ;

Guard:
      %empty
    | T_GUARD Expression ';'                 { CALL(@2, @2, procGuard()); }
    | T_GUARD Expression error ';'           { CALL(@2, @3, procGuard()); }
    | T_GUARD error ';'
    ;

Sync:
      %empty
    | T_SYNC SyncExpr ';'
    | T_SYNC error ';'
    ;

SyncExpr:
      Expression                             { CALL(@$, @$, procSync(2)); }
    | Expression T_EXCLAM                    { CALL(@$, @$, procSync(1)); }
    | Expression error T_EXCLAM              { CALL(@1, @2, procSync(1)); }
    | Expression '?'                         { CALL(@$, @$, procSync(0)); }
    | Expression error '?'                   { CALL(@1, @2, procSync(0)); }
    ;

Assign:
      %empty
    | T_ASSIGN ExprList ';'                  { CALL(@2, @2, procUpdate()); }
    | T_ASSIGN error ';'
    ;

Probability:
      %empty
    | T_PROBABILITY Expression ';'           { CALL(@2, @2, procProb()); }
    | T_PROBABILITY error ';'
    ;

ExpRate:
      Expression
    | Expression ':' Expression              { CALL(@$, @$, exprBinary(FRACTION)); }
    ;

MessExpr:
      Expression                             { CALL(@$, @$, procMessage(0)); }
    | Expression error                       { CALL(@1, @1, procMessage(0)); }
    ;

/*********************************************************************************************
 * Statements
 */

Block:
      '{'                                    { CALL(@1, @1, statementBlockBegin()); }
      BlockLocalDeclList StatementList '}'   { CALL(@2, @4, statementBlockEnd()); }
    ;

BlockLocalDeclList:
      %empty
    | BlockLocalDeclList VariableDecl
    | BlockLocalDeclList TypeDecl
    ;

StatementList:
      %empty
    | StatementList Statement
    | StatementList error ';'
    ;

Statement:
      MatchedStatement
    | UnmatchedStatement
    ;

/* A condition that fails to parse leaves a false placeholder, so that the if statement built
 * around it never takes an unrelated expression as its condition. */
IfCondition:
      T_IF '('                               { CALL(@1, @2, ifBegin()); }
      ExprList ')'                           { CALL(@3, @3, ifCondition()); }
    | T_IF '(' error ')'                     { CALL(@3, @3, exprFalse()); }
    ;

IfConditionThenMatched:
      IfCondition MatchedStatement T_ELSE    { CALL(@$, @$, ifThen()); }
    ;

MatchedStatement:
      IfConditionThenMatched MatchedStatement
                                             { CALL(@$, @$, ifThenElse(true)); }
    | OtherStatement
    ;

UnmatchedStatement:
      IfCondition Statement                  { CALL(@2, @2, ifThen()); CALL(@$, @$, ifThenElse(false)); }
    | IfConditionThenMatched UnmatchedStatement
                                             { CALL(@$, @$, ifThenElse(true)); }
    ;

OtherStatement:
      Block
    | ';'                                    { CALL(@$, @$, emptyStatement()); }
    | Expression ';'                         { CALL(@$, @$, exprStatement()); }
    | ForStatement
    | WhileStatement
    | SwitchStatement
    | T_BREAK ';'                            { CALL(@$, @$, breakStatement()); }
    | T_CONTINUE ';'                         { CALL(@$, @$, continueStatement()); }
    | T_RETURN Expression ';'                { CALL(@$, @$, returnStatement(true)); }
    | T_RETURN ';'                           { CALL(@$, @$, returnStatement(false)); }
    | T_ASSERT Expression ';'                { CALL(@1, @2, assertStatement()); }
    ;

ForStatement:
      T_FOR '(' ExprList ';' ExprList ';' ExprList ')'
                                             { CALL(@1, @8, forBegin()); }
      Statement                              { CALL(@9, @9, forEnd()); }
    | T_FOR '(' Id ':' Type ')'              { CALL(@1, @6, iterationBegin($3.string)); }
      Statement                              { CALL(@7, @7, iterationEnd($3.string)); }
    | T_FOR '(' error ')' Statement
    ;

WhileStatement:
      T_WHILE '('                            { CALL(@1, @2, whileBegin()); }
      ExprList ')' Statement                 { CALL(@3, @4, whileEnd()); }
    | T_WHILE '(' error ')' Statement
    | T_DO                                   { CALL(@1, @1, doWhileBegin()); }
      Statement T_WHILE '(' ExprList ')' ';' { CALL(@2, @7, doWhileEnd()); }
    ;

/* The scanner never produces T_SWITCH, T_CASE, T_BREAK or T_CONTINUE: these words are
 * identifiers, and the productions below never apply. */
SwitchStatement:
      T_SWITCH '(' ExprList ')'              { CALL(@1, @4, switchStatement()); }
      '{' SwitchCaseList '}'                 { CALL(@5, @7, switchEnd()); }
    ;

SwitchCaseList:
      SwitchCase
    | SwitchCaseList SwitchCase
    ;

SwitchCase:
      T_CASE Expression ':'                  { CALL(@1, @3, caseBegin()); }
      StatementList                          { CALL(@4, @4, caseEnd()); }
    | T_DEFAULT ':'                          { CALL(@1, @2, defaultBegin()); }
      StatementList                          { CALL(@3, @3, defaultEnd()); }
    ;

/*********************************************************************************************
 * Expressions
 */

ExprList:
      Expression
    | ExprList ',' Expression                { CALL(@$, @$, exprComma()); }
    ;

Expression:
      T_FALSE                                { CALL(@$, @$, exprFalse()); }
    | T_TRUE                                 { CALL(@$, @$, exprTrue()); }
    | T_NAT                                  { CALL(@$, @$, exprNar($1.number)); }
    | T_FLOATING                             { CALL(@$, @$, exprDouble($1.floating)); }
    | T_CHARARR                              { CALL(@$, @$, exprString($1.string)); }
    | BuiltinFunction1 '(' Expression ')'    { CALL(@$, @$, exprBuiltinFunction1($1.number)); }
    | BuiltinFunction2 '(' Expression ',' Expression ')'
                                             { CALL(@$, @$, exprBuiltinFunction2($1.number)); }
    | BuiltinFunction3 '(' Expression ',' Expression ',' Expression ')'
                                             { CALL(@$, @$, exprBuiltinFunction3($1.number)); }
    | NonTypeId                              { CALL(@$, @$, exprId($1.string)); }
    | Expression '(' CallBegin ArgList ')'   { CALL(@$, @$, exprCallEnd($4.number)); }
    | Expression '(' CallBegin error ')'     { CALL(@1, @4, exprCallEnd(0)); }
    | Expression '[' Expression ']'          { CALL(@$, @$, exprArray()); }
    | Expression '[' error ']'               { CALL(@$, @$, exprFalse()); }
    | '(' Expression ')'
    | '(' error ')'                          { CALL(@$, @$, exprFalse()); }
    | Expression T_INCREMENT                 { CALL(@$, @$, exprPostIncrement()); }
    | T_INCREMENT Expression                 { CALL(@$, @$, exprPreIncrement()); }
    | Expression T_DECREMENT                 { CALL(@$, @$, exprPostDecrement()); }
    | T_DECREMENT Expression                 { CALL(@$, @$, exprPreDecrement()); }
    | T_MINUS T_POS_NEG_MAX                  { CALL(@$, @$, exprNar(INT32_MIN)); }
    | UnaryOp Expression %prec UOPERATOR     { CALL(@$, @$, exprUnary($1.number)); }
    | Expression T_LT Expression             { CALL(@$, @$, exprBinary(LT)); }
    | Expression T_LEQ Expression            { CALL(@$, @$, exprBinary(LE)); }
    | Expression T_EQ Expression             { CALL(@$, @$, exprBinary(EQ)); }
    | Expression T_NEQ Expression            { CALL(@$, @$, exprBinary(NEQ)); }
    | Expression T_GT Expression             { CALL(@$, @$, exprBinary(GT)); }
    | Expression T_GEQ Expression            { CALL(@$, @$, exprBinary(GE)); }
    | Expression T_PLUS Expression           { CALL(@$, @$, exprBinary(PLUS)); }
    | Expression T_MINUS Expression          { CALL(@$, @$, exprBinary(MINUS)); }
    | Expression T_MULT Expression           { CALL(@$, @$, exprBinary(MULT)); }
    | Expression T_DIV Expression            { CALL(@$, @$, exprBinary(DIV)); }
    | Expression T_MOD Expression            { CALL(@$, @$, exprBinary(MOD)); }
    | Expression T_POWOP Expression          { CALL(@$, @$, exprBinary(POWER)); }
    | Expression '&' Expression              { CALL(@$, @$, exprBinary(BIT_AND)); }
    | Expression T_OR Expression             { CALL(@$, @$, exprBinary(BIT_OR)); }
    | Expression T_XOR Expression            { CALL(@$, @$, exprBinary(BIT_XOR)); }
    | Expression T_LSHIFT Expression         { CALL(@$, @$, exprBinary(BIT_LSHIFT)); }
    | Expression T_RSHIFT Expression         { CALL(@$, @$, exprBinary(BIT_RSHIFT)); }
    | Expression T_BOOL_AND Expression       { CALL(@$, @$, exprBinary(AND)); }
    | Expression T_BOOL_OR Expression        { CALL(@$, @$, exprBinary(OR)); }
    | Expression '?' Expression ':' Expression
                                             { CALL(@$, @$, exprInlineIf()); }
    | Expression '.' T_LOCATION              { CALL(@$, @$, exprLocation()); }
    | Expression '.' NonTypeId               { CALL(@$, @$, exprDot($3.string)); }
    | Expression '\''                        { CALL(@$, @$, exprUnary(RATE)); }
    | T_DEADLOCK                             { CALL(@$, @$, exprDeadlock()); }
    | Expression T_KW_IMPLY                  { CALL(@1, @1, exprUnary(NOT)); }
      Expression                             { CALL(@3, @3, exprBinary(OR)); }
    | Expression T_KW_AND Expression         { CALL(@$, @$, exprBinary(AND)); }
    | Expression T_KW_OR Expression          { CALL(@$, @$, exprBinary(OR)); }
    | Expression T_KW_XOR Expression         { CALL(@$, @$, exprBinary(XOR)); }
    | Expression T_MIN Expression            { CALL(@$, @$, exprBinary(MIN)); }
    | Expression T_MAX Expression            { CALL(@$, @$, exprBinary(MAX)); }
    | SumHeader Expression %prec T_SUM       { CALL(@$, @$, exprSumEnd($1.string)); }
    | ForAllHeader Expression %prec T_FORALL { CALL(@$, @$, exprForAllEnd($1.string)); }
    | ExistsHeader Expression %prec T_EXISTS { CALL(@$, @$, exprExistsEnd($1.string)); }
    | DynamicExpression
    | MITLExpression
    | Assignment
    ;

/* The start of a call: reduced as soon as "(" follows a callee, before the arguments or an
 * error among them; its range is that of the callee and the parenthesis. */
CallBegin:
      %empty                                 { CALL(@-1, @0, exprCallBegin()); }
    ;

DynamicExpression:
      T_SPAWN NonTypeId                      { CALL(@1, @2, exprId($2.string)); }
      '(' ArgList ')'                        { CALL(@$, @$, exprSpawn($5.number)); }
    | T_EXIT '(' ')'                         { CALL(@$, @$, exprExit()); }
    | T_NUMOF '(' NonTypeId ')'              { CALL(@3, @3, exprId($3.string)); CALL(@$, @$, exprNumOf()); }
    | ForAllDynamicHeader ')' '(' Expression ')'
                                             { CALL(@1, @3, exprForAllDynamicEnd($1.string)); }
    | ExistsDynamicHeader ')' '(' Expression ')'
                                             { CALL(@1, @3, exprExistsAllDynamicEnd($1.string)); }
    | SumDynamicHeader ')' Expression %prec UOPERATOR
                                             { CALL(@$, @$, exprSumDynamicEnd($1.string)); }
    | ForeachDynamicHeader ')' Expression %prec T_FOREACH
                                             { CALL(@$, @$, exprForeachDynamicEnd($1.string)); }
    ;

/* The headers of the quantifiers: each announces its variable (the Begin event, which opens a
 * scope) and carries the variable's name to the End event. */
SumHeader:
      T_SUM '(' Id ':' Type ')'              { $$.string = $3.string; CALL(@1, @6, exprSumBegin($3.string)); }
    ;

ForAllHeader:
      T_FORALL '(' Id ':' Type ')'           { $$.string = $3.string; CALL(@1, @6, exprForAllBegin($3.string)); }
    ;

ExistsHeader:
      T_EXISTS '(' Id ':' Type ')'           { $$.string = $3.string; CALL(@1, @6, exprExistsBegin($3.string)); }
    ;

ForAllDynamicHeader:
      T_FORALL '(' Id ':' NonTypeId
          { $$.string = $3.string;
            CALL(@1, @5, exprId($5.string)); CALL(@1, @5, exprForAllDynamicBegin($3.string, $5.string)); }
    ;

ExistsDynamicHeader:
      T_EXISTS '(' Id ':' NonTypeId
          { $$.string = $3.string;
            CALL(@1, @5, exprId($5.string)); CALL(@1, @5, exprExistsAllDynamicBegin($3.string, $5.string)); }
    ;

SumDynamicHeader:
      T_SUM '(' Id ':' NonTypeId
          { $$.string = $3.string;
            CALL(@1, @5, exprId($5.string)); CALL(@1, @5, exprSumDynamicBegin($3.string, $5.string)); }
    ;

ForeachDynamicHeader:
      T_FOREACH '(' Id ':' NonTypeId
          { $$.string = $3.string;
            CALL(@1, @5, exprId($5.string)); CALL(@1, @5, exprForeachDynamicBegin($3.string, $5.string)); }
    ;

Assignment:
      Expression AssignOp Expression %prec T_ASSIGNMENT
                                             { CALL(@$, @$, exprAssignment($2.number)); }
    ;

AssignOp:
      T_ASSIGNMENT                           { $$.number = ASSIGN; }
    | T_ASSPLUS                              { $$.number = ASSIGN_PLUS; }
    | T_ASSMINUS                             { $$.number = ASSIGN_MINUS; }
    | T_ASSDIV                               { $$.number = ASSIGN_DIV; }
    | T_ASSMOD                               { $$.number = ASSIGN_MOD; }
    | T_ASSMULT                              { $$.number = ASSIGN_MULT; }
    | T_ASSAND                               { $$.number = ASSIGN_AND; }
    | T_ASSOR                                { $$.number = ASSIGN_OR; }
    | T_ASSXOR                               { $$.number = ASSIGN_XOR; }
    | T_ASSLSHIFT                            { $$.number = ASSIGN_LSHIFT; }
    | T_ASSRSHIFT                            { $$.number = ASSIGN_RSHIFT; }
    ;

UnaryOp:
      T_MINUS                                { $$.number = MINUS; }
    | T_PLUS                                 { $$.number = PLUS; }
    | T_EXCLAM                               { $$.number = NOT; }
    | T_KW_NOT                               { $$.number = NOT; }
    ;

ArgList:
      %empty                                 { $$.number = 0; }
    | Expression                             { $$.number = 1; }
    | ArgList ',' Expression                 { $$.number = $1.number + 1; }
    ;

MITLExpression:
      '(' Expression 'U' '[' T_NAT ',' T_NAT ']' Expression ')'
                                             { CALL(@$, @$, exprMitlUntil($5.number, $7.number)); }
    | '(' Expression 'R' '[' T_NAT ',' T_NAT ']' Expression ')'
                                             { CALL(@$, @$, exprMitlRelease($5.number, $7.number)); }
    | '(' T_MITL_NEXT Expression ')'         { CALL(@$, @$, exprMitlNext()); }
    | '(' T_DIAMOND '[' T_NAT ',' T_NAT ']' Expression ')'
                                             { CALL(@1, @4, exprMitlEventually($4.number, $6.number)); }
    | '(' T_BOX '[' T_NAT ',' T_NAT ']' Expression ')'
                                             { CALL(@1, @4, exprMitlAlways($4.number, $6.number)); }
    ;

BuiltinFunction1:
      T_ABS          { $$.number = ABS; }
    | T_FABS         { $$.number = FABS; }
    | T_EXP          { $$.number = EXP; }
    | T_EXP2         { $$.number = EXP2; }
    | T_EXPM1        { $$.number = EXPM1; }
    | T_LN           { $$.number = LN; }
    | T_LOG          { $$.number = LOG; }
    | T_LOG10        { $$.number = LOG10; }
    | T_LOG2         { $$.number = LOG2; }
    | T_LOG1P        { $$.number = LOG1P; }
    | T_SQRT         { $$.number = SQRT; }
    | T_CBRT         { $$.number = CBRT; }
    | T_SIN          { $$.number = SIN; }
    | T_COS          { $$.number = COS; }
    | T_TAN          { $$.number = TAN; }
    | T_ASIN         { $$.number = ASIN; }
    | T_ACOS         { $$.number = ACOS; }
    | T_ATAN         { $$.number = ATAN; }
    | T_SINH         { $$.number = SINH; }
    | T_COSH         { $$.number = COSH; }
    | T_TANH         { $$.number = TANH; }
    | T_ASINH        { $$.number = ASINH; }
    | T_ACOSH        { $$.number = ACOSH; }
    | T_ATANH        { $$.number = ATANH; }
    | T_ERF          { $$.number = ERF; }
    | T_ERFC         { $$.number = ERFC; }
    | T_TGAMMA       { $$.number = TGAMMA; }
    | T_LGAMMA       { $$.number = LGAMMA; }
    | T_CEIL         { $$.number = CEIL; }
    | T_FLOOR        { $$.number = FLOOR; }
    | T_TRUNC        { $$.number = TRUNC; }
    | T_ROUND        { $$.number = ROUND; }
    | T_FINT         { $$.number = FINT; }
    | T_ILOGB        { $$.number = ILOGB; }
    | T_LOGB         { $$.number = LOGB; }
    | T_FPCLASSIFY   { $$.number = FPCLASSIFY; }
    | T_ISFINITE     { $$.number = ISFINITE; }
    | T_ISINF        { $$.number = ISINF; }
    | T_ISNAN        { $$.number = ISNAN; }
    | T_ISNORMAL     { $$.number = ISNORMAL; }
    | T_SIGNBIT      { $$.number = SIGNBIT; }
    | T_ISUNORDERED  { $$.number = ISUNORDERED; }
    | T_RANDOM       { $$.number = RANDOM; }
    | T_RANDOM_POISSON { $$.number = RANDOM_POISSON; }
    ;

BuiltinFunction2:
      T_FMOD         { $$.number = FMOD; }
    | T_FMAX         { $$.number = FMAX; }
    | T_FMIN         { $$.number = FMIN; }
    | T_FDIM         { $$.number = FDIM; }
    | T_POW          { $$.number = POW; }
    | T_HYPOT        { $$.number = HYPOT; }
    | T_ATAN2        { $$.number = ATAN2; }
    | T_LDEXP        { $$.number = LDEXP; }
    | T_NEXTAFTER    { $$.number = NEXTAFTER; }
    | T_COPYSIGN     { $$.number = COPYSIGN; }
    | T_RANDOM_ARCSINE { $$.number = RANDOM_ARCSINE; }
    | T_RANDOM_BETA  { $$.number = RANDOM_BETA; }
    | T_RANDOM_GAMMA { $$.number = RANDOM_GAMMA; }
    | T_RANDOM_NORMAL { $$.number = RANDOM_NORMAL; }
    | T_RANDOM_WEIBULL { $$.number = RANDOM_WEIBULL; }
    ;

BuiltinFunction3:
      T_FMA          { $$.number = FMA; }
    | T_RANDOM_TRI   { $$.number = RANDOM_TRI; }
    ;

Id:
      NonTypeId
    | T_TYPENAME
    ;

NonTypeId:
      T_ID
    | 'A'                                    { $$.string = "A"; }
    | 'U'                                    { $$.string = "U"; }
    | 'W'                                    { $$.string = "W"; }
    | 'R'                                    { $$.string = "R"; }
    | 'E'                                    { $$.string = "E"; }
    | 'M'                                    { $$.string = "M"; }
    | T_SUP                                  { $$.string = "sup"; }
    | T_INF                                  { $$.string = "inf"; }
    | T_SIMULATION                           { $$.string = "simulation"; }
    ;

/*********************************************************************************************
 * The old syntax
 */

OldXTA:
      OldDeclaration Instantiations System
    ;

OldDeclaration:
      %empty
    | OldDeclaration OldVarDecl
    | OldDeclaration OldProcDecl
    ;

OldVarDecl:
      VariableDecl
    | T_OLDCONST                             { CALL(@1, @1, typeInt(ParserBuilder::PREFIX_CONST)); }
      OldConstDeclIdList ';'                 { CALL(@1, @3, typePop()); }
    | T_OLDCONST error ';'
    ;

OldConstDeclIdList:
      OldConstDeclId
    | OldConstDeclIdList ',' OldConstDeclId
    ;

OldConstDeclId:
      NonTypeId                              { CALL(@1, @1, typeDuplicate()); }
      ArrayDecl Initializer                  { CALL(@$, @$, declVar($1.string, true)); }
    ;

OldProcDecl:
      T_PROCESS Id OldProcParams '{'
          { CALL(@1, @4, lscProcBegin($2.string, true, std::string(), std::string())); }
      OldProcBody '}'                        { CALL(@5, @6, procEnd()); }
    | T_PROCESS Id OldProcParams error '{'
          { CALL(@1, @5, lscProcBegin($2.string, true, std::string(), std::string())); }
      OldProcBody '}'                        { CALL(@6, @7, procEnd()); }
    | T_PROCESS Id error '{'
          { CALL(@1, @4, lscProcBegin($2.string, true, std::string(), std::string())); }
      OldProcBody '}'                        { CALL(@5, @6, procEnd()); }
    | T_PROCESS error '{'
          { CALL(@1, @3, lscProcBegin("_", true, std::string(), std::string())); }
      OldProcBody '}'                        { CALL(@4, @5, procEnd()); }
    | T_PROCESS Id '{'
          { CALL(@1, @3, lscProcBegin($2.string, true, std::string(), std::string())); }
      OldProcBody '}'                        { CALL(@4, @5, procEnd()); }
    ;

OldProcParams:
      '(' ')'
    | '(' OldProcParamList ')'
    | '(' error ')'
    ;

OldProcParamList:
      OldProcParam                           { CALL(@$, @$, typePop()); }
    | OldProcConstParam
    | OldProcParamList ';' OldProcParam      { CALL(@$, @$, typePop()); }
    | OldProcParamList ';' OldProcConstParam
    ;

OldProcParam:
      Type                                   { CALL(@1, @1, typeDuplicate()); }
      NonTypeId ArrayDecl                    { CALL(@$, @$, declParameter($3.string, true)); }
    | OldProcParam                           { CALL(@1, @1, typeDuplicate()); }
      ',' NonTypeId ArrayDecl                { CALL(@$, @$, declParameter($4.string, true)); }
    ;

OldProcConstParam:
      T_OLDCONST                             { CALL(@1, @1, typeInt(ParserBuilder::PREFIX_CONST)); }
      NonTypeId ArrayDecl                    { CALL(@3, @4, declParameter($3.string, false)); }
    | OldProcConstParam ','                  { CALL(@1, @1, typeInt(ParserBuilder::PREFIX_CONST)); }
      NonTypeId ArrayDecl                    { CALL(@4, @5, declParameter($4.string, false)); }
    ;

OldProcBody:
      OldVarDeclList OldStates LocFlags Init OldTransitions
    ;

OldVarDeclList:
      %empty
    | OldVarDeclList OldVarDecl
    ;

OldStates:
      T_STATE OldStateDeclList ';'
    | error ';'
    ;

OldStateDeclList:
      OldStateDecl
    | OldStateDeclList ',' OldStateDecl
    ;

OldStateDecl:
      NonTypeId                              { CALL(@$, @$, procState($1.string, false, false)); }
    | NonTypeId '{' OldInvariant '}'         { CALL(@$, @$, procState($1.string, true, false)); }
    ;

OldInvariant:
      Expression
    | Expression error ','
    | OldInvariant ',' Expression            { CALL(@$, @$, exprBinary(AND)); }
    ;

OldTransitions:
      %empty
    | T_TRANS OldTransitionList ';'
    | T_TRANS error ';'
    ;

OldTransitionList:
      OldTransition
    | OldTransitionList ',' OldTransitionOpt
    ;

OldTransition:
      NonTypeId T_ARROW NonTypeId '{'
          { CALL(@1, @3, procEdgeBegin($1.string, $3.string, true, "")); }
      OldGuard Sync Assign '}'
          { parserState.lastSource = $1.string; CALL(@1, @8, procEdgeEnd($1.string, $3.string)); }
    ;

OldTransitionOpt:
      T_ARROW NonTypeId '{'
          { CALL(@1, @2, procEdgeBegin(parserState.lastSource.c_str(), $2.string, true, "")); }
      OldGuard Sync Assign '}'
          { CALL(@1, @7, procEdgeEnd(parserState.lastSource.c_str(), $2.string)); }
    | OldTransition
    ;

OldGuard:
      %empty
    | T_GUARD OldGuardList ';'               { CALL(@2, @2, procGuard()); }
    | T_GUARD OldGuardList error ';'         { CALL(@2, @3, procGuard()); }
    ;

OldGuardList:
      Expression
    | OldGuardList ',' Expression            { CALL(@$, @$, exprBinary(AND)); }
    ;

/*********************************************************************************************
 * Queries
 */

PropertyList:
      PropertyList2 Property
    ;

PropertyList2:
      %empty
    | PropertyList2 Property '\n'
    ;

QueryList:
      %empty
    | QueryList Query
    ;

Query:
      T_QUERY '{' Property '}'
    | T_QUERY '{' error '}'
    ;

Property:
      %empty
    | StrategyAssignment
    | PropertyExpr
    | SupPrefix NonEmptyExpressionList Subjection
          { CALL(@1, @2, exprNary(LIST, $2.number)); CALL(@1, @2, exprBinary(SUP)); CALL(@1, @2, property()); }
    | InfPrefix NonEmptyExpressionList Subjection
          { CALL(@1, @2, exprNary(LIST, $2.number)); CALL(@1, @2, exprBinary(INF)); CALL(@1, @2, property()); }
    ;

SupPrefix:
      T_SUP ':'                              { CALL(@$, @$, exprTrue()); }
    | T_SUP '{' Expression '}' ':'
    ;

InfPrefix:
      T_INF ':'                              { CALL(@$, @$, exprTrue()); }
    | T_INF '{' Expression '}' ':'
    ;

StrategyAssignment:
      T_STRATEGY Id T_ASSIGNMENT AssignablePropperty
                                             { CALL(@1, @3, strategyDeclaration($2.string)); }
    ;

PropertyExpr:
      SubProperty Subjection                 { CALL(@1, @1, property()); }
    | T_PMAX Expression                      { CALL(@$, @$, exprUnary(UNSUPPORTED_QUERY)); CALL(@$, @$, property()); }
    | AssignablePropperty
    | T_SCENARIO ':' NonTypeId
          { CALL(@$, @$, scenario($3.string)); CALL(@$, @$, exprScenario($3.string)); CALL(@$, @$, property()); }
    | T_PROBA SMCBounds '(' PathType Expression ')' CmpGLE T_FLOATING Subjection
          { CALL(@$, @$, exprProbaQualitative($4.number, $7.number, $8.floating)); CALL(@$, @$, property()); }
    | T_PROBA SMCBounds '(' PathType Expression ')' Subjection
          { CALL(@6, @6, exprTrue()); CALL(@$, @$, exprProbaQuantitative($4.number)); CALL(@$, @$, property()); }
    | T_PROBA SMCBounds '(' Expression 'U' Expression ')' Subjection
          { CALL(@$, @$, exprProbaUntil()); CALL(@$, @$, property()); }
    | T_PROBA SMCBounds '(' PathType Expression ')' T_GEQ T_PROBA SMCBounds '(' PathType Expression ')' Subjection
          { CALL(@$, @$, exprProbaCompare($4.number, $11.number)); CALL(@$, @$, property()); }
    | T_PROBA SMCBounds '(' PathType Expression ')' T_SUBJECT SubjectionList T_GEQ T_PROBA SMCBounds '(' PathType Expression ')' Subjection
          { CALL(@$, @$, exprProbaCompare($4.number, $13.number)); CALL(@$, @$, property()); }
    | T_SIMULATE SMCBounds '{' NonEmptyExpressionList '}' Subjection
          { CALL(@$, @$, exprSimulate($4.number, false, 0)); CALL(@$, @$, property()); }
    | T_SIMULATE SMCBounds '{' NonEmptyExpressionList '}' ':' Expression Subjection
          { CALL(@$, @$, exprSimulate($4.number, true, 0)); CALL(@$, @$, property()); }
    | T_SIMULATE SMCBounds '{' NonEmptyExpressionList '}' ':' T_NAT ':' Expression Subjection
          { CALL(@$, @$, exprSimulate($4.number, true, $7.number)); CALL(@$, @$, property()); }
    | 'E' SMCBounds '(' Id ':' Expression ')' Subjection
          { CALL(@$, @$, exprProbaExpected($4.string)); CALL(@$, @$, property()); }
    | T_PROBA Expression Subjection          { CALL(@$, @$, exprMitlFormula()); CALL(@$, @$, property()); }
    | T_SAVE_STRAT '(' Expression ',' Id ')'
          { CALL(@$, @$, subjection($5.string)); CALL(@1, @3, exprSaveStrategy()); CALL(@$, @$, property()); }
    ;

AssignablePropperty:
      T_CONTROL ':' SubProperty Subjection
          { CALL(@1, @3, exprUnary(CONTROL)); CALL(@1, @3, property()); }
    | T_CONTROL_T T_MULT '(' Expression ',' Expression ')' ':' SubProperty
          { CALL(@$, @$, exprTernary(CONTROL_TIME_OPT, false)); CALL(@$, @$, property()); }
    | T_CONTROL_T T_MULT '(' Expression ')' ':' SubProperty
          { CALL(@$, @$, exprBinary(CONTROL_TIME_OPT_1)); CALL(@$, @$, property()); }
    | T_CONTROL_T T_MULT ':' SubProperty
          { CALL(@$, @$, exprUnary(CONTROL_TIME_OPT_0)); CALL(@$, @$, property()); }
    | T_EF T_CONTROL ':' SubProperty Subjection
          { CALL(@1, @4, exprUnary(CONTROL_EF)); CALL(@1, @4, property()); }
    | BracketExprList T_CONTROL ':' SubProperty Subjection
          { CALL(@1, @4, exprBinary(CONTROL_PARTIAL)); CALL(@1, @4, property()); }
    | ExpQuantifier '(' Expression ')' '[' BoundType ']' Features ':' PathType Expression Subjection Imitation
          { CALL(@1, @12, exprMinMaxExp($1.number, 1, $10.number)); CALL(@1, @12, property()); }
    | ExpQuantifier '[' BoundType ']' Features ':' PathType Expression Subjection Imitation
          { CALL(@1, @8, exprMinMaxExp($1.number, 0, $7.number)); CALL(@1, @9, property()); }
    | ExpPrQuantifier '[' BoundType ']' Features ':' PathType Expression Subjection Imitation
          { CALL(@1, @8, exprMinMaxExp($1.number, 2, $7.number)); CALL(@1, @9, property()); }
    | T_LOAD_STRAT Features '(' Expression ')'
          { CALL(@$, @$, exprLoadStrategy()); CALL(@$, @$, property()); }
    ;

SubProperty:
      T_AF Expression                        { CALL(@$, @$, exprUnary(AF)); }
    | T_AG '(' Expression BoolOrKWAnd T_AF Expression ')'
          { CALL(@5, @6, exprUnary(AF)); CALL(@3, @6, exprBinary(AND)); CALL(@$, @$, exprUnary(AG)); }
    | T_AG T_AF Expression                   { CALL(@2, @3, exprUnary(AF)); CALL(@$, @$, exprUnary(AG)); }
    | T_AG Expression                        { CALL(@$, @$, exprUnary(AG)); }
    | T_EF Expression                        { CALL(@$, @$, exprUnary(EF)); }
    | T_EG Expression                        { CALL(@$, @$, exprUnary(EG)); }
    | Expression T_LEADSTO Expression        { CALL(@$, @$, exprBinary(LEADS_TO)); }
    | 'A' '[' Expression 'U' Expression ']'  { CALL(@$, @$, exprBinary(A_UNTIL)); }
    | 'A' '[' Expression 'W' Expression ']'  { CALL(@$, @$, exprBinary(A_WEAK_UNTIL)); }
    ;

BoolOrKWAnd:
      T_KW_AND
    | T_BOOL_AND
    ;

Subjection:
      %empty
    | T_SUBJECT SubjectionList
    ;

SubjectionList:
      Id                                     { CALL(@$, @$, subjection($1.string)); }
    ;

Imitation:
      %empty
    | T_IMITATE Id                           { CALL(@$, @$, imitation($2.string)); }
    ;

Features:
      %empty                                 { CALL(@$, @$, exprTrue()); CALL(@$, @$, exprTrue()); }
    | BracketExprList T_ARROW BracketExprList
    ;

BracketExprList:
      '{' ExpressionList '}'                 { CALL(@$, @$, exprNary(LIST, $2.number)); }
    ;

ExpressionList:
      %empty                                 { $$.number = 0; }
    | NonEmptyExpressionList
    ;

NonEmptyExpressionList:
      Expression                             { $$.number = 1; }
    | NonEmptyExpressionList ',' Expression  { $$.number = $1.number + 1; }
    ;

SMCBounds:
      '[' BoundType ']'                      { CALL(@1, @1, exprNar(-1)); }
    | '[' BoundType ';' T_NAT ']'            { CALL(@4, @4, exprNar($4.number)); }
    ;

BoundType:
      T_HASH T_LEQ                           { CALL(@1, @2, exprNar(0)); }
      Expression
    | T_LEQ                                  { CALL(@1, @1, exprNar(1)); }
      Expression
    | Expression T_LEQ Expression
    ;

CmpGLE:
      T_GEQ                                  { $$.number = GE; }
    | T_LEQ                                  { $$.number = LE; }
    ;

PathType:
      T_BOX                                  { $$.number = BOX; }
    | T_DIAMOND                              { $$.number = DIAMOND; }
    ;

ExpQuantifier:
      T_MINEXP                               { $$.number = MIN_EXP; }
    | T_MAXEXP                               { $$.number = MAX_EXP; }
    ;

ExpPrQuantifier:
      T_MINPR                                { $$.number = MIN_EXP; }
    | T_MAXPR                                { $$.number = MAX_EXP; }
    ;

%%

// Syntax errors (and "memory exhausted") are reported at the lookahead token; an unexpected
// keyword as a keyword in a wrong place.
void qorl_error(const char* message) {
    builder().setSourceRange(qorl_lloc.start, qorl_lloc.end);
    const std::string_view unexpectedToken = "$syntax_error: $unexpected T_";
    if (std::string_view(message).starts_with(unexpectedToken) && QORL::internal::lastTokenIsKeyword()) {
        builder().reportError(QORL::TypeException(QORL::internal::KEYWORD_NOT_ALLOWED));
        return;
    }
    builder().reportError(QORL::TypeException(message));
}
