-- Past-year balances and budgets of the data-set database, read by the
-- monthly engines.
--
-- KAKOZAN holds, per year (NENDO 0 the current year's months before the
-- bookkeeping start, 1 the previous year, 2 the year before), the opening
-- balance KISHU and the movement of every period number, including tax
-- (KOMIZAN_n) and excluding it (NUKIZAN_n). KAMOKU_MS holds the three budget
-- series and the entered actual figures per period number. TAX 0 reads the
-- amounts including tax, 1 without; other values read no amounts.
--
-- Scope as in the trial-balance procedures: S_MODE 0 every branch, 1 the
-- branch SCODE, 2 the branches of the group SITENGROUP, 3 the facilities of
-- the business category JIGYOU; B_MODE 0 every department, 1 the department
-- BCODE. HAIFU 1 allocates the common department "00" by the past-year ratios
-- HAIBUN_n of the account's own row in each branch that keeps departments:
-- the department "00" keeps its share, any other adds its share of the
-- figures of "00" in the same branch; the opening takes the ratio of period
-- number 1. A branch that keeps no departments allocates nothing. Every
-- department together (B_MODE 0) allocates nothing. Budgets are never
-- allocated.
--
-- The account layout (LAYOUT 0) gives one record per account and sub-account
-- code (HCODE ' ' the amounts kept without one) and year; the line layouts
-- (1 A4, 2 A3, 3 statements) one record per line (KGROUP, SUBREC) and year,
-- summed over the line's accounts that have an opening row in the scope.
--
-- Each record list is read from the tables in one pass per run (not one
-- query per account): the figures of every account, sub-account and year
-- (or period) are summed by one grouped query; the allocation of "00" works
-- on those sums branch by branch (a ratio share of a branch's sum of an
-- account or sub-account, as for one account at a time), and the branches'
-- figures, and on the line layouts the accounts', are added up after that.

--#include balance_rules.sqlm

-- The opening and period columns of a past-year query, and the variables
-- they go into.
--#define PAST_COLUMNS A.OK, @for(P, 01..16, ", ", A.O${P})
--#define PAST_INTO :KISHU, @PERIODS(:, ZAN)

-- The opening and period totals of every account, sub-account and year in a
-- scope of the accounts (ZSCOPE, alias Z) and of the past-year rows (XSCOPE,
-- alias X), one query per tax kind, each summing its own columns (choosing
-- the column on every column of every row cost a tenth of the run); any
-- other kind reads the openings only. The amounts are NOT NULL, so the sums
-- of a group are never null.
--#define PAST_TOTALS(COLS, SUMS, INTO, ZSCOPE, XSCOPE)
FOR SELECT V.KCODE, V.HCODE, A.NENDO, ${COLS}
    FROM (SELECT DISTINCT Z.KCODE, Z.HCODE FROM KAMOKU_SZ Z WHERE ${ZSCOPE}) V
    INNER JOIN (SELECT X.KCODE, X.HCODE, X.NENDO, ${SUMS}
        FROM KAKOZAN X
        WHERE ${XSCOPE}
        GROUP BY X.KCODE, X.HCODE, X.NENDO) A ON (A.KCODE = V.KCODE AND A.HCODE = V.HCODE)
    INTO :KCODE, :HCODE, :NENDO, ${INTO}
DO SUSPEND;
--#end
-- The opening and the movements of the columns COL_1..COL_16 of a group.
--#define TOTALS_OF(COL) SUM(X.KISHU) AS OK, @for(P, 1..16, ", ", SUM(X.${COL}_${P}) AS O${P:2})
-- The records of the account layout by the tax kind TAX.
--#define PAST_TOTALS_BY_TAX(ZSCOPE, XSCOPE)
KGROUP = '';
SUBREC = 0;
IF (TAX = 0) THEN
  @PAST_TOTALS(@PAST_COLUMNS, @TOTALS_OF(KOMIZAN), @PAST_INTO, ${ZSCOPE}, ${XSCOPE})
ELSE IF (TAX = 1) THEN
  @PAST_TOTALS(@PAST_COLUMNS, @TOTALS_OF(NUKIZAN), @PAST_INTO, ${ZSCOPE}, ${XSCOPE})
ELSE
BEGIN
  @for(P, 01..16, " ", ZAN${P} = 0;)
  @PAST_TOTALS(A.OK, SUM(X.KISHU) AS OK, :KISHU, ${ZSCOPE}, ${XSCOPE})
END
--#end

-- Sums of the past-year rows in scope by account (and branch, sub-account
-- by HKEY: @BY_SUBACCOUNT, @BY_BRANCH, @BY_BRANCH_SUBACCOUNT) and year, by
-- tax kind.
--#define BY_SUBACCOUNT X.HCODE,
--#define BY_BRANCH X.SCODE,
--#define BY_BRANCH_SUBACCOUNT X.SCODE, X.HCODE,
--#define PAST_SUMS(HKEY)
(SELECT X.KCODE, ${HKEY} X.NENDO,
      COALESCE(SUM(X.KISHU), 0) AS OK,
      @for(P, 1..16, ", ", COALESCE(SUM(@PAST_AMOUNT(X, TAX, ${P})), 0) AS O${P:2})
    FROM KAKOZAN X
    WHERE @FACILITIES(X) AND @DEPARTMENT(X)
    GROUP BY X.KCODE, ${HKEY} X.NENDO)
--#end
-- The same for a department that adds its share of "00", branch by branch:
-- the own figures (OK, Onn) and those of "00" in the same branch (CK, Cnn),
-- for the groups that hold a row of the own department.
--#define PAST_SUMS_WITH_COMMON(HKEY)
(SELECT X.SCODE, X.KCODE, ${HKEY} X.NENDO,
      COUNT(IIF(@DEPARTMENT(X), 1, NULL)) AS N_OWN,
      COUNT(IIF(X.BCODE = '00', 1, NULL)) AS N_00,
      COALESCE(SUM(IIF(@DEPARTMENT(X), X.KISHU, NULL)), 0) AS OK,
      @for(P, 1..16, ", ", COALESCE(SUM(IIF(@DEPARTMENT(X), @PAST_AMOUNT(X, TAX, ${P}), NULL)), 0) AS O${P:2}),
      COALESCE(SUM(IIF(X.BCODE = '00', X.KISHU, NULL)), 0) AS CK,
      @for(P, 1..16, ", ", COALESCE(SUM(IIF(X.BCODE = '00', @PAST_AMOUNT(X, TAX, ${P}), NULL)), 0) AS C${P:2})
    FROM KAKOZAN X
    WHERE @FACILITIES(X) AND (@DEPARTMENT(X) OR X.BCODE = '00')
    GROUP BY X.SCODE, X.KCODE, ${HKEY} X.NENDO
    HAVING COUNT(IIF(@DEPARTMENT(X), 1, NULL)) > 0)
--#end
-- The ratios of an account and year in a branch: those of its own row (no
-- sub-account) in that branch, RT.N NULL when it has none; KD.SCODE NULL
-- when the branch keeps no departments (it allocates nothing).
--#define PAST_RATIOS
LEFT JOIN (SELECT R.SCODE, R.KCODE, R.NENDO, COUNT(*) AS N,
      @for(P, 1..16, ", ", MAX(CAST(R.HAIBUN_${P} * 0.01 AS DOUBLE PRECISION)) AS R${P:2})
    FROM KAKOZAN R
    WHERE R.HCODE = ' ' AND @FACILITIES(R) AND @DEPARTMENT(R)
    GROUP BY R.SCODE, R.KCODE, R.NENDO) RT ON (RT.SCODE = A.SCODE AND RT.KCODE = A.KCODE AND RT.NENDO = A.NENDO)
LEFT JOIN (SELECT HS.SCODE FROM SISETUMST HS WHERE @KEEPS_DEPARTMENTS(HS)) KD ON (KD.SCODE = A.SCODE)
--#end
-- The ratio share of the sum O (the whole sum in a branch that keeps no
-- departments), and the own sum O plus the share of the sum C of "00" (when
-- the group holds rows of "00" in a branch that keeps departments), by the
-- ratio R.
--#define SHARE(O, R) IIF(KD.SCODE IS NULL, A.${O}, FN_SISANHYO_RATIOPART(A.${O}, IIF(RT.N IS NULL, 0, RT.${R})))
--#define PLUS_COMMON(O, C, R) IIF(A.N_00 = 0 OR KD.SCODE IS NULL, A.${O}, A.${O} + @SHARE(${C}, ${R}))

-- Allocated past years of the account layout from the sums SUMS of each
-- branch, added up over the branches.
--#define PAST_ACCOUNTS(SUMS)
FROM (SELECT DISTINCT Z.KCODE, Z.HCODE FROM KAMOKU_SZ Z WHERE @FACILITIES(Z)) V
INNER JOIN ${SUMS} A ON (A.KCODE = V.KCODE AND A.HCODE = V.HCODE)
@PAST_RATIOS
GROUP BY V.KCODE, V.HCODE, A.NENDO
INTO :KCODE, :HCODE, :NENDO, @PAST_INTO
DO BEGIN
  KGROUP = '';
  SUBREC = 0;
  SUSPEND;
END
--#end

-- Past years of the line layouts: the lines of TBL, their accounts by the
-- column COL, the sums SUMS and, when allocated, the ratios RATIOS.
--#define PAST_LINE_ROWS(TBL, COL, SIGN_JOIN, SUMS, RATIOS)
FROM ${TBL} L
INNER JOIN KAMOKUMST KM ON (KM.${COL} = L.REC)
${SIGN_JOIN}
INNER JOIN ${SUMS} A ON (A.KCODE = KM.KCODE)
${RATIOS}
WHERE EXISTS (SELECT 1 FROM KAMOKU_SZ Z WHERE Z.KCODE = KM.KCODE AND @FACILITIES(Z) AND @DEPARTMENT(Z))
GROUP BY L.KGROUP, L.SUBREC, A.NENDO
ORDER BY L.KGROUP, L.SUBREC, A.NENDO
INTO :KGROUP, :SUBREC, :NENDO, @PAST_INTO
DO BEGIN
  KCODE = '';
  HCODE = '';
  SUSPEND;
END
--#end
-- SIGN multiplies each account's figures on its line (the statements' sign
-- rule below; nothing on the A4 and A3 lines).
--#define PAST_LINES(TBL, COL, SIGN_JOIN, SIGN)
BEGIN
  IF (ALLOC = 0) THEN
    FOR SELECT L.KGROUP, L.SUBREC, A.NENDO, SUM(A.OK ${SIGN}), @for(P, 01..16, ", ", SUM(A.O${P} ${SIGN}))
      @PAST_LINE_ROWS(${TBL}, ${COL}, ${SIGN_JOIN}, @PAST_SUMS(), )
  ELSE IF (ALLOC = 2) THEN
    FOR SELECT L.KGROUP, L.SUBREC, A.NENDO, SUM(@SHARE(OK, R01) ${SIGN}), @for(P, 01..16, ", ", SUM(@SHARE(O${P}, R${P}) ${SIGN}))
      @PAST_LINE_ROWS(${TBL}, ${COL}, ${SIGN_JOIN}, @PAST_SUMS(@BY_BRANCH), @PAST_RATIOS)
  ELSE
    FOR SELECT L.KGROUP, L.SUBREC, A.NENDO, SUM(@PLUS_COMMON(OK, CK, R01) ${SIGN}), @for(P, 01..16, ", ", SUM(@PLUS_COMMON(O${P}, C${P}, R${P}) ${SIGN}))
      @PAST_LINE_ROWS(${TBL}, ${COL}, ${SIGN_JOIN}, @PAST_SUMS_WITH_COMMON(), @PAST_RATIOS)
END
--#end
-- On the statements lines an account of the credit side (DAC 2 or 4) on a
-- line that holds accounts in use of the debit side (DAC 1 or 3) enters its
-- figures negated.
--#define DEBIT_LINES LEFT JOIN (SELECT KM2.EXT1_KS AS REC FROM KAMOKUMST KM2 WHERE (KM2.DAC = 1 OR KM2.DAC = 3) AND KM2.USE > 0 GROUP BY KM2.EXT1_KS) D ON (D.REC = L.REC)
--#define CREDIT_ON_DEBIT_LINE * IIF((KM.DAC = 2 OR KM.DAC = 4) AND D.REC IS NOT NULL, -1, 1)

-- A budget record's figures set to zero.
--#define CLEAR_BUDGET @for(S, YOSAN YOSAN2 YOSAN3, " ", @for(P, 01..15, " ", ${S}${P} = 0;)) @for(P, 01..16, " ", JISSEKI${P} = 0;) @for(P, 01..16, " ", JKUBUN${P} = 0;)


-- The actual figure of a period row MS: the movement MOVE when it comes from
-- the journal (RW_JISSEKI_KBN 0), the entered figure when entered (1).
--#define ACTUAL(MOVE) CASE MS.RW_JISSEKI_KBN WHEN 0 THEN ${MOVE} WHEN 1 THEN MS.RW_JISSEKI ELSE 0 END

-- The account layout adds the rows of one sub-account up by period number:
-- a bisection of the period number G_M (1..16) to the columns it adds to.
--#define ADD_PERIOD(P) YOSAN${P:2} = YOSAN${P:2} + G_Y1; YOSAN2${P:2} = YOSAN2${P:2} + G_Y2; YOSAN3${P:2} = YOSAN3${P:2} + G_Y3; JISSEKI${P:2} = JISSEKI${P:2} + G_J; JKUBUN${P:2} = JKUBUN${P:2} + G_JK;
--#define ADD_2(P) IF (G_M <= ${P}) THEN BEGIN @ADD_PERIOD(${P}) END ELSE BEGIN @ADD_PERIOD(${P+1}) END
--#define ADD_4(P) IF (G_M <= ${P+1}) THEN BEGIN @ADD_2(${P}) END ELSE BEGIN @ADD_2(${P+2}) END
--#define ADD_8(P) IF (G_M <= ${P+3}) THEN BEGIN @ADD_4(${P}) END ELSE BEGIN @ADD_4(${P+4}) END

-- The account layout's budget records in the scope of S_MODE, SCODE,
-- SITENGROUP, JIGYOU, B_MODE and BCODE (variables or parameters of the
-- procedure): its variables and cursors, then the loop.
--#define BUDGET_ACCOUNT_DECLARATIONS
  DECLARE VARIABLE A_K VARCHAR(10);
  DECLARE VARIABLE A_DAC INTEGER;
  DECLARE VARIABLE A_J INTEGER;
  DECLARE VARIABLE H VARCHAR(10);
  DECLARE VARIABLE Z_MORE INTEGER;
  DECLARE VARIABLE Z_H VARCHAR(10);
  DECLARE VARIABLE G_MORE INTEGER;
  DECLARE VARIABLE G_H VARCHAR(10);
  DECLARE VARIABLE G_M INTEGER;
  DECLARE VARIABLE G_Y1 NUMERIC(18,4);
  DECLARE VARIABLE G_Y2 NUMERIC(18,4);
  DECLARE VARIABLE G_Y3 NUMERIC(18,4);
  DECLARE VARIABLE G_J NUMERIC(18,4);
  DECLARE VARIABLE G_JK INTEGER;
  DECLARE C_YH CURSOR FOR (
    SELECT Z.HCODE FROM KAMOKU_SZ Z WHERE Z.KCODE = :A_K AND @FACILITIES(Z) ORDER BY Z.KCODE, Z.HCODE
  );
  DECLARE C_YM CURSOR FOR (
    SELECT MS.HCODE, MS.MNUM, MS.BYOSAN AS Y1, MS.BYOSAN2 AS Y2, MS.BYOSAN3 AS Y3,
        @ACTUAL(CASE :A_J WHEN 1 THEN @GROSS_AMOUNT(MS, KAR) - @GROSS_AMOUNT(MS, KAS) WHEN 2 THEN @GROSS_AMOUNT(MS, KAS) - @GROSS_AMOUNT(MS, KAR) WHEN 3 THEN @NET_AMOUNT(MS, KAR) - @NET_AMOUNT(MS, KAS) WHEN 4 THEN @NET_AMOUNT(MS, KAS) - @NET_AMOUNT(MS, KAR) ELSE 0 END) AS J,
        MS.RW_JISSEKI_KBN AS JK
      FROM KAMOKU_MS MS
      WHERE MS.KCODE = :A_K AND @FACILITIES(MS) AND @DEPARTMENT(MS)
      ORDER BY MS.KCODE, MS.HCODE, MS.MNUM
  );
--#end
--#define BUDGET_ACCOUNTS
  -- Account by account (profit-and-loss accounts only, in no particular
  -- order): its sub-account codes with an opening row in the branches of
  -- the scope and its rows of budgets and actual figures, both in the
  -- order of the indexes on KCODE, HCODE (no sort), merged by code and
  -- added up by period here. The actual figure of a row taken from the
  -- journal is its movement on the account's side, with or without tax:
  -- A_J picks that formula once per account (1 debit less credit and 2
  -- credit less debit with tax, 3 and 4 the same without, 0 none for
  -- another tax kind) instead of testing the tax kind and the side on
  -- every row. The columns read are NOT NULL.
  FOR SELECT KM.KCODE, KM.DAC FROM KAMOKUMST KM WHERE KM.BPFLG = 'P'
      INTO :A_K, :A_DAC
  DO BEGIN
    A_J = IIF(A_DAC = 1 OR A_DAC = 4, 1, IIF(A_DAC = 2 OR A_DAC = 3, 2, 0));
    A_J = IIF(A_J = 0, 0, IIF(TAX = 0, A_J, IIF(TAX = 1, A_J + 2, 0)));
    Z_MORE = 1;
    G_MORE = 1;
    OPEN C_YH;
    FETCH C_YH INTO :Z_H;
    IF (ROW_COUNT = 0) THEN
      Z_MORE = 0;
    OPEN C_YM;
    FETCH C_YM INTO :G_H, :G_M, :G_Y1, :G_Y2, :G_Y3, :G_J, :G_JK;
    IF (ROW_COUNT = 0) THEN
      G_MORE = 0;
    WHILE (Z_MORE = 1 AND G_MORE = 1) DO
    BEGIN
      H = Z_H;
      WHILE (G_MORE = 1 AND G_H < H) DO
      BEGIN
        FETCH C_YM INTO :G_H, :G_M, :G_Y1, :G_Y2, :G_Y3, :G_J, :G_JK;
        IF (ROW_COUNT = 0) THEN
          G_MORE = 0;
      END
      IF (G_MORE = 1 AND G_H = H) THEN
      BEGIN
        KCODE = A_K;
        HCODE = H;
        KGROUP = '';
        SUBREC = 0;
        @CLEAR_BUDGET
        WHILE (G_MORE = 1 AND G_H = H) DO
        BEGIN
          IF (G_M <= 8) THEN BEGIN @ADD_8(1) END
          ELSE BEGIN
            IF (G_M <= 12) THEN BEGIN @ADD_4(9) END
            ELSE BEGIN
              IF (G_M <= 14) THEN BEGIN @ADD_2(13) END
              ELSE BEGIN
                IF (G_M <= 15) THEN BEGIN @ADD_PERIOD(15) END
                ELSE BEGIN JISSEKI16 = JISSEKI16 + G_J; JKUBUN16 = JKUBUN16 + G_JK; END
              END
            END
          END
          FETCH C_YM INTO :G_H, :G_M, :G_Y1, :G_Y2, :G_Y3, :G_J, :G_JK;
          IF (ROW_COUNT = 0) THEN
            G_MORE = 0;
        END
        SUSPEND;
      END
      WHILE (Z_MORE = 1 AND Z_H = H) DO
      BEGIN
        FETCH C_YH INTO :Z_H;
        IF (ROW_COUNT = 0) THEN
          Z_MORE = 0;
      END
    END
    CLOSE C_YH;
    CLOSE C_YM;
  END
--#end

-- Budgets of the line layouts: the lines of TBL, their profit-and-loss
-- accounts by the column COL.
--#define BUDGET_LINES(TBL, COL)
BEGIN
  FOR SELECT L.KGROUP, L.SUBREC, MS.MNUM, COALESCE(SUM(MS.BYOSAN), 0) AS Y1, COALESCE(SUM(MS.BYOSAN2), 0) AS Y2, COALESCE(SUM(MS.BYOSAN3), 0) AS Y3,
        COALESCE(SUM(@ACTUAL(IIF(:TAX = 0, @SIDE_MOVE(KM.DAC, @GROSS_AMOUNT(MS, KAR), @GROSS_AMOUNT(MS, KAS)), IIF(:TAX = 1, @SIDE_MOVE(KM.DAC, @NET_AMOUNT(MS, KAR), @NET_AMOUNT(MS, KAS)), 0)))), 0) AS J,
        COALESCE(SUM(MS.RW_JISSEKI_KBN), 0) AS JK
      FROM ${TBL} L
      INNER JOIN KAMOKUMST KM ON (KM.${COL} = L.REC AND KM.BPFLG = 'P')
      INNER JOIN KAMOKU_MS MS ON (MS.KCODE = KM.KCODE)
      WHERE @FACILITIES(MS) AND @DEPARTMENT(MS)
        AND EXISTS (SELECT 1 FROM KAMOKU_SZ Z WHERE Z.KCODE = KM.KCODE AND @FACILITIES(Z) AND @DEPARTMENT(Z))
      GROUP BY L.KGROUP, L.SUBREC, MS.MNUM
      ORDER BY L.KGROUP, L.SUBREC, MS.MNUM
      INTO :F_KGROUP, :F_SUBREC, :F_M, :F_Y1, :F_Y2, :F_Y3, :F_J, :F_JK
  DO BEGIN
    IF (STARTED = 1 AND (F_KGROUP IS DISTINCT FROM KGROUP OR F_SUBREC IS DISTINCT FROM SUBREC)) THEN
    BEGIN
      SUSPEND;
      STARTED = 0;
    END
    IF (STARTED = 0) THEN
    BEGIN
      KGROUP = F_KGROUP; SUBREC = F_SUBREC;
      KCODE = ''; HCODE = '';
      @CLEAR_BUDGET
      STARTED = 1;
    END
    @for(P, 1..15, " ELSE ", IF (F_M = ${P}) THEN BEGIN YOSAN${P:2} = F_Y1; YOSAN2${P:2} = F_Y2; YOSAN3${P:2} = F_Y3; JISSEKI${P:2} = F_J; JKUBUN${P:2} = F_JK; END)
    ELSE IF (F_M = 16) THEN
    BEGIN
      JISSEKI16 = F_J; JKUBUN16 = F_JK;
    END
  END
  IF (STARTED = 1) THEN
    SUSPEND;
END
--#end

-- Accounts and sub-accounts with an opening row per branch and department,
-- with the account's side of the statements (B balance sheet, P profit and
-- loss) and the codes and name the journal look-ups use.
CREATE OR ALTER VIEW KAMOKU_VIEW (KCODE, HCODE, BPFLG, SCODE, BCODE, USERCODE, GROUPM0, KNAME) AS
  SELECT SZ.KCODE, SZ.HCODE, KM.BPFLG, SZ.SCODE, SZ.BCODE, KM.USERCODE, KM.GROUPM1, KM.KNAME
  FROM KAMOKU_SZ SZ
  INNER JOIN KAMOKUMST KM ON (KM.KCODE = SZ.KCODE);

SET TERM ^ ;

-- Past-year records of a layout in a scope. On the statements lines the
-- credit-side accounts of a line of the debit side enter their figures
-- negated (DEBIT_LINES above). The records of the account layout come in no
-- particular order (a reader matches each by its codes; sorting them cost a
-- tenth of the run).
CREATE OR ALTER PROCEDURE SP_KANENDO_LIST (
  TAX INTEGER,
  LAYOUT INTEGER,
  HAIFU INTEGER,
  S_MODE INTEGER,
  SCODE VARCHAR(10),
  SITENGROUP VARCHAR(10),
  JIGYOU INTEGER,
  B_MODE INTEGER,
  BCODE VARCHAR(10))
RETURNS (@PAST_YEARS_TYPES)
AS
  DECLARE VARIABLE ALLOC INTEGER = 0;
BEGIN
  -- Over every department (B_MODE 0) the figures of "00" are already
  -- whole: the allocation only moves them between departments.
  IF (HAIFU = 1 AND B_MODE = 1) THEN
    ALLOC = IIF(BCODE = '00', 2, 1);
  IF (LAYOUT = 0) THEN
  BEGIN
    IF (ALLOC = 0) THEN
    BEGIN
      @PAST_TOTALS_BY_TAX(@FACILITIES(Z), @FACILITIES(X) AND @DEPARTMENT(X))
    END
    ELSE IF (ALLOC = 2) THEN
      FOR SELECT V.KCODE, V.HCODE, A.NENDO, SUM(@SHARE(OK, R01)), @for(P, 01..16, ", ", SUM(@SHARE(O${P}, R${P})))
        @PAST_ACCOUNTS(@PAST_SUMS(@BY_BRANCH_SUBACCOUNT))
    ELSE
      FOR SELECT V.KCODE, V.HCODE, A.NENDO, SUM(@PLUS_COMMON(OK, CK, R01)), @for(P, 01..16, ", ", SUM(@PLUS_COMMON(O${P}, C${P}, R${P})))
        @PAST_ACCOUNTS(@PAST_SUMS_WITH_COMMON(@BY_SUBACCOUNT))
  END
  ELSE IF (LAYOUT = 1) THEN
  @PAST_LINES(EXTERA4, EXT1_A4, , )
  ELSE IF (LAYOUT = 2) THEN
  @PAST_LINES(EXTERA3, EXT1_A3, , )
  ELSE IF (LAYOUT = 3) THEN
  @PAST_LINES(EXTERKS, EXT1_KS, @DEBIT_LINES, @CREDIT_ON_DEBIT_LINE)
END^

-- Budget records of a layout in a scope: profit-and-loss accounts only. The
-- account layout goes account by account (its sub-account codes and its
-- rows of budgets and actual figures in index order, merged by code and
-- added up by period number in the loop); the line layouts sum by line and
-- period number in one query, spread over the record's columns by the loop.
CREATE OR ALTER PROCEDURE SP_YOSAN_LIST (
  TAX INTEGER,
  LAYOUT INTEGER,
  S_MODE INTEGER,
  SCODE VARCHAR(10),
  SITENGROUP VARCHAR(10),
  JIGYOU INTEGER,
  B_MODE INTEGER,
  BCODE VARCHAR(10))
RETURNS (@BUDGET_TYPES)
AS
  DECLARE VARIABLE STARTED INTEGER = 0;
  DECLARE VARIABLE F_KCODE VARCHAR(10);
  DECLARE VARIABLE F_HCODE VARCHAR(10);
  DECLARE VARIABLE F_KGROUP VARCHAR(10);
  DECLARE VARIABLE F_SUBREC INTEGER;
  DECLARE VARIABLE F_M INTEGER;
  DECLARE VARIABLE F_Y1 NUMERIC(18,4);
  DECLARE VARIABLE F_Y2 NUMERIC(18,4);
  DECLARE VARIABLE F_Y3 NUMERIC(18,4);
  DECLARE VARIABLE F_J NUMERIC(18,4);
  DECLARE VARIABLE F_JK INTEGER;
  @BUDGET_ACCOUNT_DECLARATIONS
BEGIN
  IF (LAYOUT = 0) THEN
  BEGIN
    @BUDGET_ACCOUNTS
  END
  ELSE IF (LAYOUT = 1) THEN
  @BUDGET_LINES(EXTERA4, EXT1_A4)
  ELSE IF (LAYOUT = 2) THEN
  @BUDGET_LINES(EXTERA3, EXT1_A3)
  ELSE IF (LAYOUT = 3) THEN
  @BUDGET_LINES(EXTERKS, EXT1_KS)
END^

-- Past years of the whole data set (SCODE '') or one branch. The monthly
-- engine reads this list on every run of the account layout: it runs the
-- account-layout query of SP_KANENDO_LIST (every department, no
-- allocation) itself, since passing each record on through that procedure
-- cost a fifth of the read.
CREATE OR ALTER PROCEDURE SP_KANENDO_ZANDAKA (
  TAX INTEGER,
  SCODE VARCHAR(10))
RETURNS (@PAST_YEARS_TYPES)
AS
BEGIN
  @PAST_TOTALS_BY_TAX((:SCODE = '' OR Z.SCODE = :SCODE), (:SCODE = '' OR X.SCODE = :SCODE))
END^

-- Past years of the whole data set (SCODE '') or one branch.
@PAST_YEARS_PROC(SP_KANENDO_ZANDAKA_A4, (TAX INTEGER, SCODE VARCHAR(10)), (:TAX, 1, 0, IIF(:SCODE = '', 0, 1), :SCODE, '', 0, 0, ''))

-- Past years of the whole data set (SCODE '') or one branch.
@PAST_YEARS_PROC(SP_KANENDO_ZANDAKA_A3, (TAX INTEGER, SCODE VARCHAR(10)), (:TAX, 2, 0, IIF(:SCODE = '', 0, 1), :SCODE, '', 0, 0, ''))

-- Past years of one department over every branch.
@PAST_YEARS_PROC(SP_KANENDO_BUMONGOKEI, (TAX INTEGER, BCODE VARCHAR(10)), (:TAX, 0, 0, 0, '', '', 0, 1, :BCODE))

-- Past years of the branches of the branch group SCODE.
@PAST_YEARS_PROC(SP_KANENDO_GROUPZANDAKA, (TAX INTEGER, SCODE VARCHAR(10)), (:TAX, 0, 0, 2, '', :SCODE, 0, 0, ''))

-- Past years of one department of a branch (SCODE blank: every branch;
-- BCODE blank: every department).
@PAST_YEARS_PROC(SP_KANENDO_BUMON_ZANDAKA, (TAX INTEGER, SCODE VARCHAR(10), BCODE VARCHAR(10), HAIFU INTEGER), (:TAX, 0, :HAIFU, @BRANCH_MODE(:SCODE), :SCODE, '', 0, @DEPARTMENT_MODE(:BCODE), :BCODE))

-- Past years of one department over every branch.
@PAST_YEARS_PROC(SP_KANENDO_BUMONGOKEI_A4, (TAX INTEGER, BCODE VARCHAR(10)), (:TAX, 1, 0, 0, '', '', 0, 1, :BCODE))

-- Past years of the branches of the branch group SCODE.
@PAST_YEARS_PROC(SP_KANENDO_GROUPZANDAKA_A4, (TAX INTEGER, SCODE VARCHAR(10)), (:TAX, 1, 0, 2, '', :SCODE, 0, 0, ''))

-- Past years of one department of a branch, A4 lines (blank codes as above).
@PAST_YEARS_PROC(SP_KANENDO_BUMON_ZANDAKA_A4, (TAX INTEGER, SCODE VARCHAR(10), BCODE VARCHAR(10), HAIFU INTEGER), (:TAX, 1, :HAIFU, @BRANCH_MODE(:SCODE), :SCODE, '', 0, @DEPARTMENT_MODE(:BCODE), :BCODE))

-- Budgets of the whole data set (SCODE '') or one branch. The monthly
-- engine reads this list on every run of the account layout: it runs the
-- account layout's loop of SP_YOSAN_LIST (every department) itself, since
-- passing each record of 94 columns on through that procedure cost a
-- quarter of the read.
CREATE OR ALTER PROCEDURE SP_YOSAN (
  TAX INTEGER,
  SCODE VARCHAR(10))
RETURNS (@BUDGET_TYPES)
AS
  DECLARE VARIABLE S_MODE INTEGER;
  DECLARE VARIABLE SITENGROUP VARCHAR(10) = '';
  DECLARE VARIABLE JIGYOU INTEGER = 0;
  DECLARE VARIABLE B_MODE INTEGER = 0;
  DECLARE VARIABLE BCODE VARCHAR(10) = '';
  @BUDGET_ACCOUNT_DECLARATIONS
BEGIN
  S_MODE = IIF(:SCODE = '', 0, 1);
  @BUDGET_ACCOUNTS
END^

-- Budgets of the A4 lines.
@BUDGET_PROC(SP_YOSAN_A4, (SCODE VARCHAR(10)), (0, 1, IIF(:SCODE = '', 0, 1), :SCODE, '', 0, 0, ''))

-- Budgets of one department over every branch.
@BUDGET_PROC(SP_YOSAN_BUMONGOKEI, (TAX INTEGER, BCODE VARCHAR(10)), (:TAX, 0, 0, '', '', 0, 1, :BCODE))

-- Budgets of one department, A4 lines.
@BUDGET_PROC(SP_YOSAN_BUMONGOKEI_A4, (BCODE VARCHAR(10)), (0, 1, 0, '', '', 0, 1, :BCODE))

-- Budgets of a branch group.
@BUDGET_PROC(SP_YOSAN_GROUP, (TAX INTEGER, SITENGROUP VARCHAR(10)), (:TAX, 0, 2, '', :SITENGROUP, 0, 0, ''))

-- Budgets of a branch group, A4 lines.
@BUDGET_PROC(SP_YOSAN_GROUP_A4, (SITENGROUP VARCHAR(10)), (0, 1, 2, '', :SITENGROUP, 0, 0, ''))

-- Budgets of one department of a branch (blank codes as above; budgets are
-- not allocated: HAIFU is accepted and unused).
@BUDGET_PROC(SP_YOSAN_BUMON, (TAX INTEGER, SCODE VARCHAR(10), BCODE VARCHAR(10), HAIFU INTEGER), (:TAX, 0, @BRANCH_MODE(:SCODE), :SCODE, '', 0, @DEPARTMENT_MODE(:BCODE), :BCODE))

-- Budgets of one department of a branch, A4 lines (blank codes as above).
@BUDGET_PROC(SP_YOSAN_BUMON_A4, (SCODE VARCHAR(10), BCODE VARCHAR(10), HAIFU INTEGER), (0, 1, @BRANCH_MODE(:SCODE), :SCODE, '', 0, @DEPARTMENT_MODE(:BCODE), :BCODE))

SET TERM ; ^
