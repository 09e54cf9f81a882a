-- Trial-balance procedures of the data-set database.
--
-- Amounts come from the balance tables: KAMOKU_SZ (opening balances),
-- KAMOKU_MS (period totals by period number 1..16), KAMOKU_TAX (tax totals of
-- the two suspense consumption-tax accounts) and KAKOZAN (earlier years and
-- the months before the bookkeeping start). TAX 0 reads the amounts
-- including tax, TAX 1 without tax (the lump-sum tax taken out, and the tax
-- totals added to the suspense tax accounts); other TAX values read no
-- amounts. Accounts of summary group 9900 are never listed.
--
-- SP_SISANHYO_MOVES computes the amounts of one account or sub-account in a
-- scope (branches, department, allocation of the common department); the
-- account-layout procedures here, the A4/A3 line procedures of
-- 042_balance_procedures_layouts.sql and the medical data set's procedures
-- (medical/010_trial_balance_procedures.sql) share it.

--#include balance_rules.sqlm

-- Adds the period rows of the account KCODE in scope (HCODE_IS: the
-- condition on the sub-account, followed by AND, or nothing) to the record:
-- one loop per tax kind, each reading its own columns (the amounts are NOT
-- NULL), since choosing the kind on every row cost a twentieth of the
-- procedure; any other kind adds nothing.
--#define ADD_PERIOD_ROWS(HCODE_IS)
IF (TAX = 0) THEN
BEGIN
  @PERIOD_ROWS_LOOP(${HCODE_IS}, @GROSS_AMOUNT(X, KAR), @GROSS_AMOUNT(X, KAS))
END
ELSE IF (TAX = 1) THEN
BEGIN
  @PERIOD_ROWS_LOOP(${HCODE_IS}, @NET_AMOUNT(X, KAR), @NET_AMOUNT(X, KAS))
END
--#end
--#define PERIOD_ROWS_LOOP(HCODE_IS, DEBIT, CREDIT)
FOR SELECT X.MNUM, ${DEBIT}, ${CREDIT}
    FROM KAMOKU_MS X
    WHERE X.KCODE = :KCODE AND ${HCODE_IS} X.MNUM BETWEEN 1 AND 16 AND @IN_BRANCHES(X)
    INTO :M_M, :M_D, :M_C
DO BEGIN
  @ADD_TO_PERIOD(M_M, , M_D, M_C)
END
--#end
-- The sub-account walk of the account KCODE (see SP_SISANHYO): its period
-- rows in scope in code order, one loop per tax kind.
--#define SUBACCOUNT_WALK
IF (TAX = 0) THEN
BEGIN
  @WALK_LOOP(@GROSS_AMOUNT(X, KAR), @GROSS_AMOUNT(X, KAS))
END
ELSE IF (TAX = 1) THEN
BEGIN
  @WALK_LOOP(@NET_AMOUNT(X, KAR), @NET_AMOUNT(X, KAS))
END
--#end
-- A row of a new code ends the record of the code before (FINISH_CODE),
-- lists the sub-accounts with opening rows but no period rows up to it and
-- starts its own record: the amounts kept without a sub-account (code ' '),
-- a sub-account with opening rows (listed), or a code without any (its rows
-- count in the account only). Every row adds to the account.
--#define WALK_LOOP(DEBIT, CREDIT)
FOR SELECT X.HCODE, X.MNUM, ${DEBIT}, ${CREDIT}
    FROM KAMOKU_MS X
    WHERE X.KCODE = :KCODE AND X.MNUM BETWEEN 1 AND 16 AND @IN_BRANCHES(X)
    ORDER BY @BY_CODE(X)
    INTO :M_H, :M_M, :M_D, :M_C
DO BEGIN
  IF (CUR_KIND = 0 OR M_H IS DISTINCT FROM CUR) THEN
  BEGIN
    @FINISH_CODE
    CUR = M_H;
    IF (M_H = ' ') THEN
    BEGIN
      @TB_CLEAR
      KAISIZAN = B_OPEN;
      HCODE = ' ';
      HNAME = A_NAME;
      CUR_KIND = 1;
      BLANK_DONE = 1;
    END
    ELSE
    BEGIN
      @BLANK_FIRST
      WHILE (Z_MORE = 1 AND Z_H < M_H) DO
      BEGIN
        @START_LISTED
        SUSPEND;
      END
      IF (Z_MORE = 1 AND Z_H = M_H) THEN
      BEGIN
        @START_LISTED
      END
      ELSE
        CUR_KIND = 3;
    END
  END
  IF (CUR_KIND = 3) THEN
  BEGIN
    @ADD_TO_PERIOD(M_M, A_, M_D, M_C)
  END
  ELSE
  BEGIN
    @ADD_TO_BOTH(M_M, M_D, M_C)
  END
END
--#end
-- The record of the code being walked, when it is listed: the amounts
-- without a sub-account when one of them is not zero, a sub-account always.
--#define FINISH_CODE
IF (CUR_KIND = 2 OR (CUR_KIND = 1 AND (@ANY_AMOUNT))) THEN
  SUSPEND;
CUR_KIND = 0;
--#end
-- The amounts kept without a sub-account come first: an opening of its own
-- without period rows is listed before the first sub-account.
--#define BLANK_FIRST
IF (BLANK_DONE = 0) THEN
BEGIN
  BLANK_DONE = 1;
  IF (B_OPEN <> 0) THEN
  BEGIN
    @TB_CLEAR
    KAISIZAN = B_OPEN;
    HCODE = ' ';
    HNAME = A_NAME;
    SUSPEND;
  END
END
--#end
-- Starts the record of the sub-account of the next opening row: its name
-- from the account's sub-account master rows, read in the same code order
-- beside them (an index look-up per code cost a twelfth of the procedure),
-- and its opening rows (one per branch and department) added up.
--#define START_LISTED
@TB_CLEAR
H = Z_H;
HCODE = Z_H;
WHILE (N_MORE = 1 AND N_H < H) DO
BEGIN
  FETCH C_NAMES INTO :N_H, :N_NAME;
  IF (ROW_COUNT = 0) THEN
    N_MORE = 0;
END
HNAME = IIF(N_MORE = 1 AND N_H = H, COALESCE(N_NAME, ''), '');
CUR_KIND = 2;
WHILE (Z_MORE = 1 AND Z_H = H) DO
BEGIN
  KAISIZAN = KAISIZAN + Z_O;
  FETCH C_SUBACCOUNTS INTO :Z_H, :Z_O;
  IF (ROW_COUNT = 0) THEN
    Z_MORE = 0;
END
--#end
-- Adds the debit D and credit C of period M (1..16) to the record and to the
-- account's totals (A_), by halving the range as ADD_TO_PERIOD does.
--#define ADD_TO_BOTH(M, D, C) @BOTH_HALF8(${M}, 1, ${D}, ${C})
--#define BOTH_HALF8(M, N, D, C) IF (${M} <= ${N+7}) THEN BEGIN @BOTH_HALF4(${M}, ${N}, ${D}, ${C}) END ELSE BEGIN @BOTH_HALF4(${M}, ${N+8}, ${D}, ${C}) END
--#define BOTH_HALF4(M, N, D, C) IF (${M} <= ${N+3}) THEN BEGIN @BOTH_HALF2(${M}, ${N}, ${D}, ${C}) END ELSE BEGIN @BOTH_HALF2(${M}, ${N+4}, ${D}, ${C}) END
--#define BOTH_HALF2(M, N, D, C) IF (${M} <= ${N+1}) THEN BEGIN @BOTH_HALF1(${M}, ${N}, ${D}, ${C}) END ELSE BEGIN @BOTH_HALF1(${M}, ${N+2}, ${D}, ${C}) END
--#define BOTH_HALF1(M, N, D, C) IF (${M} <= ${N}) THEN @BOTH_ADD(${N}, ${D}, ${C}) ELSE @BOTH_ADD(${N+1}, ${D}, ${C})
--#define BOTH_ADD(N, D, C) BEGIN KAR${N:2} = KAR${N:2} + ${D}; KAS${N:2} = KAS${N:2} + ${C}; A_KAR${N:2} = A_KAR${N:2} + ${D}; A_KAS${N:2} = A_KAS${N:2} + ${C}; END
-- Adds the amounts of SP_SISANHYO_MOVES for the account KCODE and the
-- sub-account H (NULL: all of them) to the record.
--#define ADD_MOVES(H)
FOR SELECT M.MNUM, COALESCE(M.D, 0), COALESCE(M.C, 0) FROM SP_SISANHYO_MOVES(:TAX, :HAIBUN, :S_MODE, :SCODE, :SITENGROUP, 0, :B_MODE, :BCODE, :KCODE, :${H}) M
    INTO :F_M, :F_D, :F_C
DO
  @ADD_TO_MNUM(F_M, F_D, F_C)
--#end
-- An account (KCODE expression K) with an amount on a period row.
--#define HAS_MOVEMENT(K) EXISTS (SELECT 1 FROM KAMOKU_MS X WHERE X.KCODE = ${K} AND @HAS_PERIOD_AMOUNT(X))
-- The amounts of a statements line set to zero: the trial-balance figures,
-- then the previous year's and the periods before the bookkeeping start.
--#define ZERO_KESSAN_LINE @TB_CLEAR KISHU1 = 0; @for(P, 15..0, " ", ZANM${P:2} = 0;) KISHU0 = 0; @for(P, 1..14, " ", ZANP${P:2} = 0;)

SET TERM ^ ;

-- Amount of a ratio share: the product kept to four decimals (nearest), then
-- cut to whole units towards zero, as the settings-record computation does.
CREATE OR ALTER FUNCTION FN_SISANHYO_RATIOPART (
  AMOUNT NUMERIC(18,4),
  RATIO DOUBLE PRECISION)
RETURNS NUMERIC(18,4)
AS
BEGIN
  RETURN TRUNC(ROUND(CAST(AMOUNT AS DOUBLE PRECISION) * RATIO, 4));
END^

-- The amounts of one account in a scope, as rows (MNUM, D, C): MNUM 0 holds
-- the opening balance in D, MNUM 1..16 the debit and credit totals of that
-- period number (rows of the same period add up). H NULL takes the account
-- with all its sub-accounts and, without tax (TAX 1), the tax totals of the
-- suspense consumption-tax accounts; H a code takes that sub-account only
-- (' ' the amounts kept without one).
-- Scope: S_MODE 0 every branch, 1 the branch SCODE, 2 the branches of the
-- branch group SITENGROUP, 3 the facilities of the business category JIGYOU
-- (SISETUMST.TL_JIGYOU; medical data); B_MODE 0 every department, 1 the
-- department BCODE.
-- HAIBUN 1 allocates the common department "00" by the ratios HAIBUNnn of
-- the account's own row in the scope, when the data set's bookkeeping starts
-- after the first month (ACCDEF1.KAISINO > 1) or it manages departments by
-- allocation (KAISINO 1 and ACCDEF1.BUMON 2): the department "00" keeps its
-- ratio share of its own amounts, any other department adds its ratio share
-- of the amounts of "00" in the same branches to its own. The opening
-- balance takes the ratio of period number KAISINO, each period its own.
-- A scope of several branches allocates branch by branch, each branch's
-- "00" by that branch's own ratios (its rows come one branch after the
-- other); a branch that keeps no departments (KEEPS_DEPARTMENTS) allocates
-- nothing. Every department together (B_MODE 0) allocates nothing.
CREATE OR ALTER PROCEDURE SP_SISANHYO_MOVES (
  TAX INTEGER,
  HAIBUN INTEGER,
  S_MODE INTEGER,
  SCODE VARCHAR(10),
  SITENGROUP VARCHAR(10),
  JIGYOU INTEGER,
  B_MODE INTEGER,
  BCODE VARCHAR(10),
  K VARCHAR(10),
  H VARCHAR(10))
RETURNS (
  MNUM INTEGER,
  D NUMERIC(18,4),
  C NUMERIC(18,4))
AS
  DECLARE VARIABLE ALLOC INTEGER = 0;
  DECLARE VARIABLE KAISINO INTEGER = 1;
  DECLARE VARIABLE BUMON INTEGER = 0;
  DECLARE VARIABLE KKUBUN INTEGER = 0;
  DECLARE VARIABLE K_UKE VARCHAR(10);
  DECLARE VARIABLE K_HARAI VARCHAR(10);
  DECLARE VARIABLE R DOUBLE PRECISION;
  DECLARE VARIABLE O NUMERIC(18,4) = 0;
  DECLARE VARIABLE CO NUMERIC(18,4) = 0;
  DECLARE VARIABLE OD NUMERIC(18,4);
  DECLARE VARIABLE OC NUMERIC(18,4);
  DECLARE VARIABLE CD NUMERIC(18,4);
  DECLARE VARIABLE CC NUMERIC(18,4);
  DECLARE VARIABLE BRANCH VARCHAR(10);
--#for P in 01..16
  DECLARE VARIABLE R${P} DOUBLE PRECISION = 0;
--#end
  -- Period totals of the account with all its sub-accounts, or of one
  -- sub-account: two cursors, so that the index on (KCODE, HCODE) serves
  -- the second one.
  DECLARE C_ACCOUNT CURSOR FOR (
    SELECT X.MNUM, @SCOPE_SUMS(X, @PERIOD_AMOUNT(X, KAR), @PERIOD_AMOUNT(X, KAS))
        FROM KAMOKU_MS X
        WHERE X.KCODE = :K AND X.MNUM BETWEEN 1 AND 16 AND (@IN_SCOPE(X) OR @COMMON_SHARE(X))
        GROUP BY X.MNUM
    );
  DECLARE C_SUBACCOUNT CURSOR FOR (
    SELECT X.MNUM, @SCOPE_SUMS(X, @PERIOD_AMOUNT(X, KAR), @PERIOD_AMOUNT(X, KAS))
        FROM KAMOKU_MS X
        WHERE X.KCODE = :K AND X.HCODE = :H AND X.MNUM BETWEEN 1 AND 16 AND (@IN_SCOPE(X) OR @COMMON_SHARE(X))
        GROUP BY X.MNUM
    );
BEGIN
  -- Over every department (B_MODE 0) the amounts of "00" are already whole:
  -- the allocation only moves them between departments.
  IF (HAIBUN = 1 AND B_MODE = 1) THEN
  BEGIN
    @ALLOCATION_SETTING
    -- One branch that keeps no departments: its rows as booked.
    IF (ALLOC = 1 AND S_MODE = 1 AND NOT EXISTS (SELECT 1 FROM SISETUMST HS WHERE HS.SCODE = :SCODE AND @KEEPS_DEPARTMENTS(HS))) THEN
      ALLOC = 0;
    -- Each branch keeps its own ratios: a scope of several branches is
    -- read one branch at a time, every branch that holds a row of the
    -- department or of "00" for the account (or its tax totals).
    IF (ALLOC = 1 AND S_MODE <> 1) THEN
    BEGIN
      IF (H IS NULL AND TAX = 1) THEN
      BEGIN
        @SUSPENSE_TAX_ACCOUNTS
        @SUSPENSE_KIND(K)
      END
      FOR SELECT X.SCODE FROM KAMOKU_SZ X
            WHERE X.KCODE = :K AND (X.BCODE = :BCODE OR X.BCODE = '00') AND @FACILITIES(X)
          UNION
          SELECT X.SCODE FROM KAMOKU_MS X
            WHERE X.KCODE = :K AND (X.BCODE = :BCODE OR X.BCODE = '00') AND @FACILITIES(X)
          UNION
          SELECT X.SCODE FROM KAMOKU_TAX X
            WHERE X.KKUBUN = :KKUBUN AND (X.BCODE = :BCODE OR X.BCODE = '00') AND @FACILITIES(X)
          INTO :BRANCH
      DO
        FOR SELECT M.MNUM, M.D, M.C
            FROM SP_SISANHYO_MOVES(:TAX, :HAIBUN, 1, :BRANCH, '', 0, :B_MODE, :BCODE, :K, :H) M
            INTO :MNUM, :D, :C
        DO SUSPEND;
      EXIT;
    END
    SELECT FIRST 1 @for(P, 01..16, ", ", CAST(X.HAIBUN${P} * 0.01 AS DOUBLE PRECISION))
    FROM KAMOKU_SZ X
    WHERE X.KCODE = :K AND X.HCODE = ' ' AND @IN_SCOPE(X)
    INTO @for(P, 01..16, ", ", :R${P});
  END

  -- Opening balance.
  IF (H IS NULL) THEN
    SELECT COALESCE(SUM(@OPENING_AMOUNT(X)), 0)
    FROM KAMOKU_SZ X
    WHERE X.KCODE = :K AND @IN_SCOPE(X)
    INTO :O;
  ELSE
    SELECT COALESCE(SUM(@OPENING_AMOUNT(X)), 0)
    FROM KAMOKU_SZ X
    WHERE X.KCODE = :K AND X.HCODE = :H AND @IN_SCOPE(X)
    INTO :O;
  IF (ALLOC = 1) THEN
  BEGIN
    IF (BCODE = '00') THEN
    BEGIN
      CO = O;
      O = 0;
    END
    ELSE
      IF (H IS NULL) THEN
        SELECT COALESCE(SUM(@OPENING_AMOUNT(X)), 0)
        FROM KAMOKU_SZ X
        WHERE X.KCODE = :K AND X.BCODE = '00' AND @FACILITIES(X)
        INTO :CO;
      ELSE
        SELECT COALESCE(SUM(@OPENING_AMOUNT(X)), 0)
        FROM KAMOKU_SZ X
        WHERE X.KCODE = :K AND X.HCODE = :H AND X.BCODE = '00' AND @FACILITIES(X)
        INTO :CO;
    R = @RATIO_OF(KAISINO);
    O = O + FN_SISANHYO_RATIOPART(CO, R);
  END
  MNUM = 0;
  D = O;
  C = 0;
  SUSPEND;

  -- Period totals.
  IF (H IS NULL) THEN
    OPEN C_ACCOUNT;
  ELSE
    OPEN C_SUBACCOUNT;
  WHILE (1 = 1) DO
  BEGIN
    IF (H IS NULL) THEN
      FETCH C_ACCOUNT INTO :MNUM, :OD, :OC, :CD, :CC;
    ELSE
      FETCH C_SUBACCOUNT INTO :MNUM, :OD, :OC, :CD, :CC;
    IF (ROW_COUNT = 0) THEN
      LEAVE;
    R = @RATIO_OF(MNUM);
    IF (ALLOC = 1 AND BCODE = '00') THEN
    BEGIN
      D = FN_SISANHYO_RATIOPART(OD, R);
      C = FN_SISANHYO_RATIOPART(OC, R);
    END
    ELSE IF (ALLOC = 1) THEN
    BEGIN
      D = OD + FN_SISANHYO_RATIOPART(CD, R);
      C = OC + FN_SISANHYO_RATIOPART(CC, R);
    END
    ELSE
    BEGIN
      D = OD;
      C = OC;
    END
    SUSPEND;
  END
  IF (H IS NULL) THEN
    CLOSE C_ACCOUNT;
  ELSE
    CLOSE C_SUBACCOUNT;

  -- Tax totals of the suspense consumption-tax accounts (without tax only).
  IF (H IS NULL AND TAX = 1) THEN
  BEGIN
    @SUSPENSE_TAX_ACCOUNTS
    @SUSPENSE_KIND(K)
    IF (KKUBUN > 0) THEN
      FOR SELECT X.MNUM, @SCOPE_SUMS(X, X.KAR, X.KAS)
          FROM KAMOKU_TAX X
          WHERE X.KKUBUN = :KKUBUN AND X.MNUM BETWEEN 1 AND 16 AND (@IN_SCOPE(X) OR @COMMON_SHARE(X))
          GROUP BY X.MNUM
          INTO :MNUM, :OD, :OC, :CD, :CC
      DO BEGIN
        R = @RATIO_OF(MNUM);
        IF (ALLOC = 1 AND BCODE = '00') THEN
        BEGIN
          D = FN_SISANHYO_RATIOPART(OD, R);
          C = FN_SISANHYO_RATIOPART(OC, R);
        END
        ELSE IF (ALLOC = 1) THEN
        BEGIN
          D = FN_SISANHYO_RATIOPART(CD, R) + FN_SISANHYO_RATIOPART(OD, 1);
          C = FN_SISANHYO_RATIOPART(CC, R) + FN_SISANHYO_RATIOPART(OC, 1);
        END
        ELSE
        BEGIN
          D = FN_SISANHYO_RATIOPART(OD, 1);
          C = FN_SISANHYO_RATIOPART(OC, 1);
        END
        SUSPEND;
      END
  END
END^


-- SP_SISANHYO is the trial balance of the whole data set (SCODE and
-- SITENGROUP empty), of a branch group (SITENGROUP) or of one branch (SCODE);
-- the two trailing inputs, which callers of the trial balance leave out,
-- serve the other account-layout procedures, which call it: BCODE one
-- department, HAIBUN as in SP_SISANHYO_MOVES (a medical data set replaces
-- this procedure and those callers together with its own). One record per
-- account listed in the opening balances (KAMOKU_SZ) of the
-- branches in scope (whatever the department), with its opening balance and
-- its debit and credit per period in the scope (HCODE ''), preceded by its
-- sub-account records when it has any in the scope: first one with HCODE
-- ' ' for the amounts kept without a sub-account (only when one of them is
-- not zero; HOJCNT does not count it), then HOJCNT records in HCODE order,
-- so that the account's figures are summed while its sub-accounts pass.
-- SCODE names one branch, else SITENGROUP a branch group (a group without
-- members restricts nothing). Accounts with the same summary group and code
-- come in account-code order. Without an allocation the figures are read with a few
-- statements per account (see the body); with one, through
-- SP_SISANHYO_MOVES per account and sub-account.
CREATE OR ALTER PROCEDURE SP_SISANHYO (
  TAX INTEGER,
  SCODE VARCHAR(10),
  SITENGROUP VARCHAR(10),
  HAIBUN INTEGER = 0,
  BCODE VARCHAR(10) = '')
RETURNS (@BALANCE_COLUMNS, HOJCNT INTEGER, HCODE VARCHAR(10), HNAME VARCHAR(60))
AS
  DECLARE VARIABLE S_MODE INTEGER = 0;
  DECLARE VARIABLE B_MODE INTEGER = 0;
  DECLARE VARIABLE A_NAME VARCHAR(60);
  DECLARE VARIABLE H VARCHAR(10);
  DECLARE VARIABLE NO_H VARCHAR(10);
  DECLARE VARIABLE F_M INTEGER;
  DECLARE VARIABLE F_D NUMERIC(18,4);
  DECLARE VARIABLE F_C NUMERIC(18,4);
  DECLARE VARIABLE ALLOC INTEGER = 0;
  DECLARE VARIABLE KAISINO INTEGER = 1;
  DECLARE VARIABLE BUMON INTEGER = 0;
  DECLARE VARIABLE KKUBUN INTEGER = 0;
  DECLARE VARIABLE K_UKE VARCHAR(10);
  DECLARE VARIABLE K_HARAI VARCHAR(10);
  DECLARE VARIABLE A_OPEN NUMERIC(18,4);
  DECLARE VARIABLE M_M INTEGER;
  DECLARE VARIABLE M_D NUMERIC(18,4);
  DECLARE VARIABLE M_C NUMERIC(18,4);
  DECLARE VARIABLE Z_H TYPE OF COLUMN KAMOKU_SZ.HCODE;
  DECLARE VARIABLE Z_O NUMERIC(18,4);
  DECLARE VARIABLE Z_MORE INTEGER;
  DECLARE VARIABLE N_H TYPE OF COLUMN HOJOMST.HCODE;
  DECLARE VARIABLE N_NAME TYPE OF COLUMN HOJOMST.HNAME;
  DECLARE VARIABLE N_MORE INTEGER;
  DECLARE VARIABLE M_H TYPE OF COLUMN KAMOKU_MS.HCODE;
  DECLARE VARIABLE CUR TYPE OF COLUMN KAMOKU_MS.HCODE;
  DECLARE VARIABLE CUR_KIND INTEGER;
  DECLARE VARIABLE BLANK_DONE INTEGER;
  DECLARE VARIABLE B_OPEN NUMERIC(18,4);
  @DECLARE_PERIODS(A_)
  -- The opening rows of the sub-accounts of KCODE in scope, and the
  -- sub-account master rows of KCODE, both in code order.
  DECLARE C_SUBACCOUNTS CURSOR FOR (
    SELECT X.HCODE, COALESCE(@OPENING_AMOUNT(X), 0) AS O
      FROM KAMOKU_SZ X
      WHERE X.KCODE = :KCODE AND X.HCODE <> ' ' AND @IN_BRANCHES(X)
      ORDER BY @BY_CODE(X)
  );
  DECLARE C_NAMES CURSOR FOR (
    SELECT HM.HCODE, HM.HNAME FROM HOJOMST HM WHERE HM.KCODE = :KCODE ORDER BY @BY_CODE(HM)
  );
BEGIN
  @SCOPE_MODES()
  IF (HAIBUN = 1 AND B_MODE = 1) THEN
  BEGIN
    @ALLOCATION_SETTING
  END

  -- Without the allocation of department "00" the figures are plain sums:
  -- one statement lists the accounts with their openings, and for each
  -- account one reads its period rows once. An account without
  -- sub-accounts reads them as they come; one with sub-accounts reads them
  -- sorted by code (BY_CODE) beside its sub-accounts' opening rows in code
  -- order, so that each code's record is
  -- complete when the next code comes, while the account's own figures add
  -- up every row; the account's record follows its sub-accounts'.
  IF (ALLOC = 0) THEN
  BEGIN
    IF (TAX = 1) THEN
    BEGIN
      @SUSPENSE_TAX_ACCOUNTS
    END
    FOR SELECT A.GROUPM1, A.GROUPM2, A.KCODE, A.USERCODE, A.KNAME, A.BPFLG, A.DAC, COALESCE(O.OPENING, 0), COALESCE(O.SUBS, 0)
        FROM (SELECT DISTINCT KM.GROUPM1, KM.GROUPM2, KM.KCODE, KM.USERCODE, KM.KNAME, KM.BPFLG, KM.DAC
          FROM KAMOKUMST KM
          WHERE EXISTS (SELECT 1 FROM KAMOKU_SZ X
            INNER JOIN SISETUMST SM ON (X.SCODE = SM.SCODE)
            INNER JOIN BUMONMST BM ON (X.BCODE = BM.BCODE)
            INNER JOIN HOJOMST HM ON (X.KCODE = HM.KCODE AND X.HCODE = HM.HCODE)
            WHERE X.KCODE = KM.KCODE AND @BRANCHES(X))) A
        LEFT JOIN (SELECT X.KCODE, COALESCE(SUM(@OPENING_AMOUNT(X)), 0) AS OPENING,
              COUNT(DISTINCT IIF(X.HCODE <> ' ', X.HCODE, NULL)) AS SUBS
            FROM KAMOKU_SZ X
            WHERE @IN_BRANCHES(X)
            GROUP BY X.KCODE) O ON (O.KCODE = A.KCODE)
        WHERE A.GROUPM1 IS DISTINCT FROM '9900'
        ORDER BY A.GROUPM1, A.USERCODE, A.KCODE
        INTO :GROUPM1, :GROUPM2, :KCODE, :USERCODE, :KNAME, :BSPL, :TAISHAKU, :A_OPEN, :HOJCNT
    DO BEGIN
      A_NAME = KNAME;
      IF (HOJCNT = 0) THEN
      BEGIN
        @TB_CLEAR
        @ADD_PERIOD_ROWS()
      END
      ELSE
      BEGIN
        @ZERO_PERIODS(A_)
        SELECT COALESCE(SUM(@OPENING_AMOUNT(X)), 0)
          FROM KAMOKU_SZ X
          WHERE X.KCODE = :KCODE AND X.HCODE = ' ' AND @IN_BRANCHES(X)
          INTO :B_OPEN;
        CUR_KIND = 0;
        BLANK_DONE = 0;
        Z_MORE = 1;
        OPEN C_SUBACCOUNTS;
        FETCH C_SUBACCOUNTS INTO :Z_H, :Z_O;
        IF (ROW_COUNT = 0) THEN
          Z_MORE = 0;
        N_MORE = 1;
        OPEN C_NAMES;
        FETCH C_NAMES INTO :N_H, :N_NAME;
        IF (ROW_COUNT = 0) THEN
          N_MORE = 0;
        @SUBACCOUNT_WALK
        @FINISH_CODE
        @BLANK_FIRST
        WHILE (Z_MORE = 1) DO
        BEGIN
          @START_LISTED
          SUSPEND;
        END
        CLOSE C_SUBACCOUNTS;
        CLOSE C_NAMES;
        -- The account's own record: every row added up.
        @for(S, KAR KAS, " ", @for(P, 01..16, " ", ${S}${P} = A_${S}${P};))
      END
      KAISIZAN = A_OPEN;
      KKUBUN = 0;
      IF (TAX = 1) THEN
      BEGIN
        @SUSPENSE_KIND(KCODE)
      END
      IF (KKUBUN > 0) THEN
        FOR SELECT X.MNUM, COALESCE(SUM(X.KAR), 0), COALESCE(SUM(X.KAS), 0)
            FROM KAMOKU_TAX X
            WHERE X.KKUBUN = :KKUBUN AND X.MNUM BETWEEN 1 AND 16 AND @IN_BRANCHES(X)
            GROUP BY X.MNUM
            INTO :M_M, :M_D, :M_C
        DO BEGIN
          M_D = FN_SISANHYO_RATIOPART(M_D, 1);
          M_C = FN_SISANHYO_RATIOPART(M_C, 1);
          @ADD_TO_PERIOD(M_M, , M_D, M_C)
        END
      HCODE = '';
      HNAME = '';
      SUSPEND;
    END
    EXIT;
  END

  -- With the allocation: account by account.

  FOR SELECT DISTINCT KM.GROUPM1, KM.GROUPM2, KM.KCODE, KM.USERCODE, KM.KNAME, KM.BPFLG, KM.DAC
      FROM KAMOKU_SZ X
      INNER JOIN SISETUMST SM ON (X.SCODE = SM.SCODE)
      INNER JOIN BUMONMST BM ON (X.BCODE = BM.BCODE)
      INNER JOIN KAMOKUMST KM ON (X.KCODE = KM.KCODE)
      INNER JOIN HOJOMST HM ON (X.KCODE = HM.KCODE AND X.HCODE = HM.HCODE)
      WHERE @BRANCHES(X)
      ORDER BY KM.GROUPM1, KM.USERCODE
      INTO :GROUPM1, :GROUPM2, :KCODE, :USERCODE, :KNAME, :BSPL, :TAISHAKU
  DO BEGIN
    IF (GROUPM1 IS DISTINCT FROM '9900') THEN
    BEGIN
      A_NAME = KNAME;
      SELECT COUNT(DISTINCT X.HCODE) FROM KAMOKU_SZ X
      WHERE X.KCODE = :KCODE AND X.HCODE <> ' ' AND @IN_BRANCHES(X)
      INTO :HOJCNT;
      IF (HOJCNT > 0) THEN
      BEGIN
        -- Amounts kept without a sub-account.
        H = ' ';
        @TB_CLEAR
        @ADD_MOVES(H)
        IF (@ANY_AMOUNT) THEN
        BEGIN
          HCODE = ' ';
          HNAME = A_NAME;
          SUSPEND;
        END
        FOR SELECT DISTINCT X.HCODE FROM KAMOKU_SZ X
            WHERE X.KCODE = :KCODE AND X.HCODE <> ' ' AND @IN_BRANCHES(X)
            ORDER BY X.HCODE
            INTO :H
        DO BEGIN
          HCODE = H;
          HNAME = COALESCE((SELECT FIRST 1 HM.HNAME FROM HOJOMST HM WHERE HM.KCODE = :KCODE AND HM.HCODE = :H), '');
          @TB_CLEAR
          @ADD_MOVES(H)
          SUSPEND;
        END
      END
      -- The account itself, after its sub-accounts.
      @TB_CLEAR
      @ADD_MOVES(NO_H)
      HCODE = '';
      HNAME = '';
      SUSPEND;
    END
  END
END^

-- One department's trial balance over every branch.
CREATE OR ALTER PROCEDURE SP_SISANHYO_BUMONGOKEI (TAX INTEGER, BCODE VARCHAR(10))
@ACCOUNT_RECORDS_OF(SP_SISANHYO(:TAX, '', '', 0, :BCODE))
END^

-- The trial balance on the lines of the statements layout (EXTERKS), one
-- record per line (KGROUP, SUBREC), the accounts of a line (KAMOKUMST
-- EXT1_KS) merged into it in USERCODE order: the accounts in use, and also an
-- account marked not in use that has a figure (a non-zero opening balance or
-- movement), so no amount drops out of the statements unseen:
--  - GROUPM1 = GROUPM2 = the line's KGROUP, MSTREC = the line's REC;
--  - KNAME is the line caption KNAME1, or the first account's name when the
--    caption is blank; KCODE and USERCODE are the first account's, or "-"
--    when the line holds several accounts or a caption other than the
--    account's name;
--  - BSPL and TAISHAKU are the last account's; an account on the credit side
--    (DAC 2 or 4) on a line that also holds debit-side accounts (DAC 1 or 3)
--    gives the line its BLDAC and enters its balances negated (its debit and
--    credit totals are added as they are);
--  - accounts without an opening-balance row (KAMOKU_SZ) are left out unless
--    they have a movement.
-- KISHU0 and ZANPnn are the balance at the fiscal-year start and the
-- movements of the periods before the bookkeeping start (KAKOZAN NENDO 0),
-- by TAX. KISHU1 and ZANMkk are the previous year's opening balance and the
-- movement of its period 16 - kk (KAKOZAN NENDO 1), by the previous year's
-- tax treatment: ZENTAX 1 or more takes TAX, any other value the previous
-- year's own treatment (ACCDEF1.KURIKOSI1 = 1: without tax).
CREATE OR ALTER PROCEDURE SP_SISANHYO_KESSAN (
  TAX INTEGER,
  ZENTAX INTEGER)
RETURNS (@BALANCE_COLUMNS, MSTREC INTEGER, SUBREC INTEGER,
  KISHU1 NUMERIC(18,4), @for(P, 15..0, ", ", ZANM${P:2} NUMERIC(18,4)),
  KISHU0 NUMERIC(18,4), @for(P, 1..14, ", ", ZANP${P:2} NUMERIC(18,4)))
AS
  DECLARE VARIABLE ZT INTEGER = 0;
  DECLARE VARIABLE K_UKE VARCHAR(10) = '';
  DECLARE VARIABLE K_HARAI VARCHAR(10) = '';
  DECLARE VARIABLE KKUBUN INTEGER = 0;
  DECLARE VARIABLE HAVE_LINE INTEGER = 0;
  DECLARE VARIABLE N INTEGER = 0;
  DECLARE VARIABLE N1 INTEGER = 0;
  DECLARE VARIABLE S INTEGER = 1;
  DECLARE VARIABLE L_KGROUP VARCHAR(10);
  DECLARE VARIABLE L_SUBREC INTEGER;
  DECLARE VARIABLE A_REC INTEGER;
  DECLARE VARIABLE A_KGROUP VARCHAR(10);
  DECLARE VARIABLE A_SUBREC INTEGER;
  DECLARE VARIABLE A_KNAME1 VARCHAR(60);
  DECLARE VARIABLE A_GROUPM1 VARCHAR(10);
  DECLARE VARIABLE A_KCODE VARCHAR(10);
  DECLARE VARIABLE A_USERCODE VARCHAR(10);
  DECLARE VARIABLE A_KNAME VARCHAR(60);
  DECLARE VARIABLE A_BPFLG VARCHAR(2);
  DECLARE VARIABLE A_DAC INTEGER;
  DECLARE VARIABLE A_BLDAC INTEGER;
  DECLARE VARIABLE O NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KISHU0 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KISHU1 NUMERIC(18,4) = 0;
  @TB_WORK_VARIABLES
  @for(P, 15..0, " ", DECLARE VARIABLE T_ZANM${P:2} NUMERIC(18,4) = 0;)
  @for(P, 1..14, " ", DECLARE VARIABLE T_ZANP${P:2} NUMERIC(18,4) = 0;)
  DECLARE VARIABLE M_M INTEGER;
  DECLARE VARIABLE M_D NUMERIC(18,4);
  DECLARE VARIABLE M_C NUMERIC(18,4);
  DECLARE VARIABLE N1_REC INTEGER;
  @DECLARE_PERIODS(X_)
BEGIN
  IF (ZENTAX >= 1) THEN
    ZT = TAX;
  ELSE
    ZT = COALESCE((SELECT FIRST 1 CASE WHEN KURIKOSI1 = 1 THEN 1 ELSE 0 END FROM ACCDEF1 WHERE REC = 1), 0);
  @SUSPENSE_TAX_ACCOUNTS
  K_UKE = COALESCE(K_UKE, '');
  K_HARAI = COALESCE(K_HARAI, '');
  @ZERO_KESSAN_LINE

  FOR SELECT KS.REC, KS.KGROUP, KS.SUBREC, COALESCE(KS.KNAME1, ''), KM.GROUPM1, KM.KCODE, KM.USERCODE,
             KM.KNAME, KM.BPFLG, KM.DAC, KM.BLDAC
      FROM EXTERKS KS
      INNER JOIN KAMOKUMST KM ON (KS.REC = KM.EXT1_KS)
      WHERE @ACCOUNT_IN_USE(KM)
      ORDER BY KS.KGROUP, KS.SUBREC, KM.USERCODE
      INTO :A_REC, :A_KGROUP, :A_SUBREC, :A_KNAME1, :A_GROUPM1, :A_KCODE, :A_USERCODE,
           :A_KNAME, :A_BPFLG, :A_DAC, :A_BLDAC
  DO BEGIN
    IF (A_GROUPM1 IS DISTINCT FROM '9900'
        AND (EXISTS (SELECT 1 FROM KAMOKU_SZ Z WHERE Z.KCODE = :A_KCODE) OR @HAS_MOVEMENT(:A_KCODE))) THEN
    BEGIN
      IF (HAVE_LINE = 1 AND (A_KGROUP IS DISTINCT FROM L_KGROUP OR A_SUBREC IS DISTINCT FROM L_SUBREC)) THEN
      BEGIN
        SUSPEND;
        HAVE_LINE = 0;
      END
      IF (HAVE_LINE = 0) THEN
      BEGIN
        @ZERO_KESSAN_LINE
        HAVE_LINE = 1;
        N = 1;
        L_KGROUP = A_KGROUP;
        L_SUBREC = A_SUBREC;
        USERCODE = A_USERCODE;
        KCODE = A_KCODE;
        KNAME = A_KNAME1;
        IF (TRIM(KNAME) = '') THEN
          KNAME = A_KNAME;
      END
      ELSE
        N = N + 1;
      MSTREC = A_REC;
      SUBREC = A_SUBREC;
      GROUPM1 = A_KGROUP;
      GROUPM2 = A_KGROUP;
      IF (N > 1 OR (A_KNAME1 <> '' AND A_KNAME1 IS DISTINCT FROM A_KNAME)) THEN
      BEGIN
        USERCODE = '-';
        KCODE = '-';
      END
      BSPL = A_BPFLG;
      TAISHAKU = A_DAC;
      S = 1;
      -- The debit-side accounts of a layout record are counted when the
      -- record changes, not again for every account on it.
      IF (A_REC IS DISTINCT FROM N1_REC) THEN
      BEGIN
        @DEBIT_ACCOUNTS_ON_LINE(:A_REC) INTO :N1;
        N1_REC = A_REC;
      END
      IF ((A_DAC = 2 OR A_DAC = 4) AND N1 > 0) THEN
      BEGIN
        TAISHAKU = A_BLDAC;
        S = -1;
      END
      SELECT COALESCE(SUM(@OPENING_AMOUNT(X)), 0)
      FROM KAMOKU_SZ X WHERE X.KCODE = :A_KCODE
      INTO :O;
      KAISIZAN = KAISIZAN + S * O;
      -- The period rows of the account are added up here, period by period:
      -- one pivot of the 32 columns by CASE over every row cost about twice
      -- the rest of the procedure.
      @ZERO_PERIODS(T_)
      FOR SELECT X.MNUM,
            COALESCE(@PERIOD_AMOUNT(X, KAR), 0),
            COALESCE(@PERIOD_AMOUNT(X, KAS), 0)
          FROM KAMOKU_MS X
          WHERE X.KCODE = :A_KCODE AND X.MNUM BETWEEN 1 AND 16
          INTO :M_M, :M_D, :M_C
      DO BEGIN
        @ADD_TO_PERIOD(M_M, T_, M_D, M_C)
      END
      KKUBUN = 0;
      IF (TAX = 1 AND A_KCODE = K_UKE AND K_UKE <> '') THEN KKUBUN = 1;
      ELSE IF (TAX = 1 AND A_KCODE = K_HARAI AND K_HARAI <> '') THEN KKUBUN = 2;
      IF (KKUBUN > 0) THEN
      BEGIN
        SELECT @for(P, 1..16, ", ", COALESCE(SUM(CASE WHEN MNUM = ${P} THEN KAR ELSE 0 END), 0)),
          @for(P, 1..16, ", ", COALESCE(SUM(CASE WHEN MNUM = ${P} THEN KAS ELSE 0 END), 0))
        FROM KAMOKU_TAX X
        WHERE X.KKUBUN = :KKUBUN
        INTO @PERIODS(:X_, KAR), @PERIODS(:X_, KAS);
        @for(P, 01..16, " ", T_KAR${P} = T_KAR${P} + TRUNC(X_KAR${P}); T_KAS${P} = T_KAS${P} + TRUNC(X_KAS${P});)
      END
      @TB_ADD_WORK
      SELECT COALESCE(SUM(X.KISHU), 0), @for(P, 1..14, ", ", COALESCE(SUM(@PAST_AMOUNT(X, TAX, ${P})), 0))
      FROM KAKOZAN X WHERE X.NENDO = 0 AND X.KCODE = :A_KCODE
      INTO :T_KISHU0, @for(P, 1..14, ", ", :T_ZANP${P:2});
      KISHU0 = KISHU0 + S * T_KISHU0;
      @for(P, 1..14, " ", ZANP${P:2} = ZANP${P:2} + S * T_ZANP${P:2};)
      SELECT COALESCE(SUM(X.KISHU), 0), @for(P, 1..16, ", ", COALESCE(SUM(@PAST_AMOUNT(X, ZT, ${P})), 0))
      FROM KAKOZAN X WHERE X.NENDO = 1 AND X.KCODE = :A_KCODE
      INTO :T_KISHU1, @for(P, 15..0, ", ", :T_ZANM${P:2});
      KISHU1 = KISHU1 + S * T_KISHU1;
      @for(P, 15..0, " ", ZANM${P:2} = ZANM${P:2} + S * T_ZANM${P:2};)
    END
  END
  IF (HAVE_LINE = 1) THEN
    SUSPEND;
END^

SET TERM ; ^
