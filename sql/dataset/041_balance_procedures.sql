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

-- The amounts of a record, opening balance and period totals, set to zero,
-- and whether any of them is not zero.
--#define ZERO_RECORD KAISIZAN = 0; @ZERO_PERIODS()
--#define ANY_AMOUNT KAISIZAN <> 0 OR @ANY_PERIOD
-- Adds the period rows of the account KCODE in scope (HCODE_IS: the
-- condition on the sub-account, followed by AND, or nothing) to the record.
--#define ADD_PERIOD_ROWS(HCODE_IS)
FOR SELECT X.MNUM, COALESCE(@PERIOD_AMOUNT(X, KAR), 0), COALESCE(@PERIOD_AMOUNT(X, KAS), 0)
    FROM KAMOKU_MS X
    WHERE X.KCODE = :KCODE AND ${HCODE_IS} X.MNUM BETWEEN 1 AND 16 AND @IN_BRANCHES(X)
    INTO :M_M, :M_D, :M_C
DO BEGIN
  @ADD_TO_PERIOD(M_M, , M_D, M_C)
END
--#end
-- Adds the amounts of SP_SISANHYO_MOVES for the account KCODE and the
-- sub-account H (NULL: all of them) to the record.
--#define ADD_MOVES(H)
FOR SELECT M.MNUM, COALESCE(M.D, 0), COALESCE(M.C, 0) FROM SP_SISANHYO_MOVES(:TAX, :HAIBUN, :S_MODE, :SCODE, :SITENGROUP, 0, :B_MODE, :BCODE, :KCODE, :${H}) M
    INTO :F_M, :F_D, :F_C
DO
  @ADD_TO_MNUM(F_M, F_D, F_C)
--#end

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
  IF (HAIBUN = 1) THEN
  BEGIN
    SELECT FIRST 1 KAISINO, BUMON FROM ACCDEF1 WHERE REC = 1 INTO :KAISINO, :BUMON;
    IF (KAISINO > 1 OR (KAISINO = 1 AND BUMON = 2)) THEN
      ALLOC = 1;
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
    SELECT FIRST 1 KCODE FROM ACCDEF2 WHERE KNAME = '仮受消費税' INTO :K_UKE;
    SELECT FIRST 1 KCODE FROM ACCDEF2 WHERE KNAME = '仮払消費税' INTO :K_HARAI;
    IF (K_UKE IS NOT NULL AND K_UKE <> '' AND K = K_UKE) THEN
      KKUBUN = 1;
    ELSE IF (K_HARAI IS NOT NULL AND K_HARAI <> '' AND K = K_HARAI) THEN
      KKUBUN = 2;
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
-- its debit and credit per period in the scope, followed by its sub-account
-- records when it has any in the scope: first one with a blank HCODE for
-- the amounts kept without a sub-account (only when one of them is not
-- zero; HOJCNT does not count it), then HOJCNT records in HCODE order.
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
  DECLARE VARIABLE Z_H VARCHAR(10);
  DECLARE VARIABLE Z_O NUMERIC(18,4);
  DECLARE VARIABLE Z_NAME VARCHAR(60);
BEGIN
  SCODE = COALESCE(SCODE, '');
  SITENGROUP = COALESCE(SITENGROUP, '');
  BCODE = COALESCE(BCODE, '');
  IF (TRIM(SCODE) <> '') THEN
    S_MODE = 1;
  ELSE IF (TRIM(SITENGROUP) <> '' AND EXISTS (SELECT 1 FROM SISETUGROUPLIST G WHERE G.GCODE = :SITENGROUP AND G.SCODE <> '')) THEN
    S_MODE = 2;
  IF (TRIM(BCODE) <> '') THEN
    B_MODE = 1;
  IF (HAIBUN = 1) THEN
  BEGIN
    SELECT FIRST 1 KAISINO, BUMON FROM ACCDEF1 WHERE REC = 1 INTO :KAISINO, :BUMON;
    IF (KAISINO > 1 OR (KAISINO = 1 AND BUMON = 2)) THEN
      ALLOC = 1;
  END

  -- Without the allocation of department "00" the figures are plain sums:
  -- one statement lists the accounts with their openings, and for each
  -- account one reads its period rows; when it has sub-accounts, one reads
  -- their opening rows in code order and, as each code starts, its period
  -- rows by the index on (KCODE, HCODE), instead of one procedure call per
  -- account and sub-account. The rows are added up here: a grouped or
  -- ordered read of the period rows would sort or walk the index at every
  -- execution.
  IF (ALLOC = 0) THEN
  BEGIN
    IF (TAX = 1) THEN
    BEGIN
      SELECT FIRST 1 KCODE FROM ACCDEF2 WHERE KNAME = '仮受消費税' INTO :K_UKE;
      SELECT FIRST 1 KCODE FROM ACCDEF2 WHERE KNAME = '仮払消費税' INTO :K_HARAI;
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
      @ZERO_RECORD
      KAISIZAN = A_OPEN;
      @ADD_PERIOD_ROWS()
      KKUBUN = 0;
      IF (TAX = 1) THEN
      BEGIN
        IF (K_UKE IS NOT NULL AND K_UKE <> '' AND KCODE = K_UKE) THEN
          KKUBUN = 1;
        ELSE IF (K_HARAI IS NOT NULL AND K_HARAI <> '' AND KCODE = K_HARAI) THEN
          KKUBUN = 2;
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

      IF (HOJCNT > 0) THEN
      BEGIN
        -- Amounts kept without a sub-account (code ' ').
        H = ' ';
        @ZERO_RECORD
        SELECT COALESCE(SUM(@OPENING_AMOUNT(X)), 0)
          FROM KAMOKU_SZ X
          WHERE X.KCODE = :KCODE AND X.HCODE = ' ' AND @IN_BRANCHES(X)
          INTO :KAISIZAN;
        @ADD_PERIOD_ROWS(X.HCODE = :H AND)
        IF (@ANY_AMOUNT) THEN
        BEGIN
          HCODE = ' ';
          HNAME = A_NAME;
          SUSPEND;
        END
        -- The sub-accounts with an opening row in the scope, in code order
        -- (an opening row per branch and department: a record is complete
        -- when the next code comes); period totals of other codes are not
        -- listed. The period rows of each code are read when the code
        -- starts, by the index on (KCODE, HCODE) without a sort.
        H = NULL;
        FOR SELECT X.HCODE, COALESCE(@OPENING_AMOUNT(X), 0), COALESCE(HM.HNAME, '')
            FROM KAMOKU_SZ X
            LEFT JOIN HOJOMST HM ON (HM.KCODE = X.KCODE AND HM.HCODE = X.HCODE)
            WHERE X.KCODE = :KCODE AND X.HCODE <> ' ' AND @IN_BRANCHES(X)
            ORDER BY X.KCODE, X.HCODE
            INTO :Z_H, :Z_O, :Z_NAME
        DO BEGIN
          IF (H IS DISTINCT FROM Z_H) THEN
          BEGIN
            IF (H IS NOT NULL) THEN
              SUSPEND;
            H = Z_H;
            HCODE = Z_H;
            HNAME = Z_NAME;
            @ZERO_RECORD
            @ADD_PERIOD_ROWS(X.HCODE = :H AND)
          END
          KAISIZAN = KAISIZAN + Z_O;
        END
        IF (H IS NOT NULL) THEN
          SUSPEND;
      END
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
      -- The account itself.
      @ZERO_RECORD
      @ADD_MOVES(NO_H)
      SELECT COUNT(DISTINCT X.HCODE) FROM KAMOKU_SZ X
      WHERE X.KCODE = :KCODE AND X.HCODE <> ' ' AND @IN_BRANCHES(X)
      INTO :HOJCNT;
      HCODE = '';
      HNAME = '';
      SUSPEND;

      IF (HOJCNT > 0) THEN
      BEGIN
        -- Amounts kept without a sub-account.
        H = ' ';
        @ZERO_RECORD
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
          @ZERO_RECORD
          @ADD_MOVES(H)
          SUSPEND;
        END
      END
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
RETURNS (
  GROUPM1 VARCHAR(10),
  GROUPM2 VARCHAR(10),
  USERCODE VARCHAR(10),
  KCODE VARCHAR(10),
  KNAME VARCHAR(60),
  BSPL VARCHAR(2),
  TAISHAKU INTEGER,
  KAISIZAN NUMERIC(18,4),
  KAR01 NUMERIC(18,4),
  KAR02 NUMERIC(18,4),
  KAR03 NUMERIC(18,4),
  KAR04 NUMERIC(18,4),
  KAR05 NUMERIC(18,4),
  KAR06 NUMERIC(18,4),
  KAR07 NUMERIC(18,4),
  KAR08 NUMERIC(18,4),
  KAR09 NUMERIC(18,4),
  KAR10 NUMERIC(18,4),
  KAR11 NUMERIC(18,4),
  KAR12 NUMERIC(18,4),
  KAR13 NUMERIC(18,4),
  KAR14 NUMERIC(18,4),
  KAR15 NUMERIC(18,4),
  KAR16 NUMERIC(18,4),
  KAS01 NUMERIC(18,4),
  KAS02 NUMERIC(18,4),
  KAS03 NUMERIC(18,4),
  KAS04 NUMERIC(18,4),
  KAS05 NUMERIC(18,4),
  KAS06 NUMERIC(18,4),
  KAS07 NUMERIC(18,4),
  KAS08 NUMERIC(18,4),
  KAS09 NUMERIC(18,4),
  KAS10 NUMERIC(18,4),
  KAS11 NUMERIC(18,4),
  KAS12 NUMERIC(18,4),
  KAS13 NUMERIC(18,4),
  KAS14 NUMERIC(18,4),
  KAS15 NUMERIC(18,4),
  KAS16 NUMERIC(18,4),
  MSTREC INTEGER,
  SUBREC INTEGER,
  KISHU1 NUMERIC(18,4),
  ZANM15 NUMERIC(18,4),
  ZANM14 NUMERIC(18,4),
  ZANM13 NUMERIC(18,4),
  ZANM12 NUMERIC(18,4),
  ZANM11 NUMERIC(18,4),
  ZANM10 NUMERIC(18,4),
  ZANM09 NUMERIC(18,4),
  ZANM08 NUMERIC(18,4),
  ZANM07 NUMERIC(18,4),
  ZANM06 NUMERIC(18,4),
  ZANM05 NUMERIC(18,4),
  ZANM04 NUMERIC(18,4),
  ZANM03 NUMERIC(18,4),
  ZANM02 NUMERIC(18,4),
  ZANM01 NUMERIC(18,4),
  ZANM00 NUMERIC(18,4),
  KISHU0 NUMERIC(18,4),
  ZANP01 NUMERIC(18,4),
  ZANP02 NUMERIC(18,4),
  ZANP03 NUMERIC(18,4),
  ZANP04 NUMERIC(18,4),
  ZANP05 NUMERIC(18,4),
  ZANP06 NUMERIC(18,4),
  ZANP07 NUMERIC(18,4),
  ZANP08 NUMERIC(18,4),
  ZANP09 NUMERIC(18,4),
  ZANP10 NUMERIC(18,4),
  ZANP11 NUMERIC(18,4),
  ZANP12 NUMERIC(18,4),
  ZANP13 NUMERIC(18,4),
  ZANP14 NUMERIC(18,4))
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
  DECLARE VARIABLE T_KAR01 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR02 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR03 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR04 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR05 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR06 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR07 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR08 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR09 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR10 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR11 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR12 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR13 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR14 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR15 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAR16 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS01 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS02 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS03 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS04 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS05 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS06 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS07 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS08 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS09 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS10 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS11 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS12 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS13 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS14 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS15 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_KAS16 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM15 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM14 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM13 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM12 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM11 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM10 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM09 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM08 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM07 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM06 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM05 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM04 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM03 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM02 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM01 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANM00 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP01 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP02 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP03 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP04 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP05 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP06 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP07 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP08 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP09 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP10 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP11 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP12 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP13 NUMERIC(18,4) = 0;
  DECLARE VARIABLE T_ZANP14 NUMERIC(18,4) = 0;
  DECLARE VARIABLE M_M INTEGER;
  DECLARE VARIABLE M_D NUMERIC(18,4);
  DECLARE VARIABLE M_C NUMERIC(18,4);
  DECLARE VARIABLE N1_REC INTEGER;
  DECLARE VARIABLE X_KAR01 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR02 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR03 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR04 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR05 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR06 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR07 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR08 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR09 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR10 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR11 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR12 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR13 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR14 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR15 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAR16 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS01 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS02 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS03 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS04 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS05 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS06 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS07 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS08 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS09 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS10 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS11 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS12 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS13 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS14 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS15 NUMERIC(18,4) = 0;
  DECLARE VARIABLE X_KAS16 NUMERIC(18,4) = 0;
BEGIN
  IF (ZENTAX >= 1) THEN
    ZT = TAX;
  ELSE
    ZT = COALESCE((SELECT FIRST 1 CASE WHEN KURIKOSI1 = 1 THEN 1 ELSE 0 END FROM ACCDEF1 WHERE REC = 1), 0);
  SELECT FIRST 1 KCODE FROM ACCDEF2 WHERE KNAME = '仮受消費税' INTO :K_UKE;
  SELECT FIRST 1 KCODE FROM ACCDEF2 WHERE KNAME = '仮払消費税' INTO :K_HARAI;
  K_UKE = COALESCE(K_UKE, '');
  K_HARAI = COALESCE(K_HARAI, '');
  KAISIZAN = 0;
  KAR01 = 0;
  KAR02 = 0;
  KAR03 = 0;
  KAR04 = 0;
  KAR05 = 0;
  KAR06 = 0;
  KAR07 = 0;
  KAR08 = 0;
  KAR09 = 0;
  KAR10 = 0;
  KAR11 = 0;
  KAR12 = 0;
  KAR13 = 0;
  KAR14 = 0;
  KAR15 = 0;
  KAR16 = 0;
  KAS01 = 0;
  KAS02 = 0;
  KAS03 = 0;
  KAS04 = 0;
  KAS05 = 0;
  KAS06 = 0;
  KAS07 = 0;
  KAS08 = 0;
  KAS09 = 0;
  KAS10 = 0;
  KAS11 = 0;
  KAS12 = 0;
  KAS13 = 0;
  KAS14 = 0;
  KAS15 = 0;
  KAS16 = 0;
  KISHU1 = 0;
  ZANM15 = 0;
  ZANM14 = 0;
  ZANM13 = 0;
  ZANM12 = 0;
  ZANM11 = 0;
  ZANM10 = 0;
  ZANM09 = 0;
  ZANM08 = 0;
  ZANM07 = 0;
  ZANM06 = 0;
  ZANM05 = 0;
  ZANM04 = 0;
  ZANM03 = 0;
  ZANM02 = 0;
  ZANM01 = 0;
  ZANM00 = 0;
  KISHU0 = 0;
  ZANP01 = 0;
  ZANP02 = 0;
  ZANP03 = 0;
  ZANP04 = 0;
  ZANP05 = 0;
  ZANP06 = 0;
  ZANP07 = 0;
  ZANP08 = 0;
  ZANP09 = 0;
  ZANP10 = 0;
  ZANP11 = 0;
  ZANP12 = 0;
  ZANP13 = 0;
  ZANP14 = 0;

  FOR SELECT KS.REC, KS.KGROUP, KS.SUBREC, COALESCE(KS.KNAME1, ''), KM.GROUPM1, KM.KCODE, KM.USERCODE,
             KM.KNAME, KM.BPFLG, KM.DAC, KM.BLDAC
      FROM EXTERKS KS
      INNER JOIN KAMOKUMST KM ON (KS.REC = KM.EXT1_KS)
      WHERE (KM.USE > 0
             OR EXISTS (SELECT 1 FROM KAMOKU_SZ Z WHERE Z.KCODE = KM.KCODE AND (Z.KISHU_KOMI <> 0 OR Z.KISHU_NUKI <> 0))
             OR EXISTS (SELECT 1 FROM KAMOKU_MS X WHERE X.KCODE = KM.KCODE AND (X.KAR_NUK <> 0 OR X.KAS_NUK <> 0 OR X.KAR_TAX <> 0 OR X.KAS_TAX <> 0)))
      ORDER BY KS.KGROUP, KS.SUBREC, KM.USERCODE
      INTO :A_REC, :A_KGROUP, :A_SUBREC, :A_KNAME1, :A_GROUPM1, :A_KCODE, :A_USERCODE,
           :A_KNAME, :A_BPFLG, :A_DAC, :A_BLDAC
  DO BEGIN
    IF (A_GROUPM1 IS DISTINCT FROM '9900'
        AND (EXISTS (SELECT 1 FROM KAMOKU_SZ Z WHERE Z.KCODE = :A_KCODE)
             OR EXISTS (SELECT 1 FROM KAMOKU_MS X WHERE X.KCODE = :A_KCODE AND (X.KAR_NUK <> 0 OR X.KAS_NUK <> 0 OR X.KAR_TAX <> 0 OR X.KAS_TAX <> 0)))) THEN
    BEGIN
      IF (HAVE_LINE = 1 AND (A_KGROUP IS DISTINCT FROM L_KGROUP OR A_SUBREC IS DISTINCT FROM L_SUBREC)) THEN
      BEGIN
        SUSPEND;
        HAVE_LINE = 0;
      END
      IF (HAVE_LINE = 0) THEN
      BEGIN
        KAISIZAN = 0;
        KAR01 = 0;
        KAR02 = 0;
        KAR03 = 0;
        KAR04 = 0;
        KAR05 = 0;
        KAR06 = 0;
        KAR07 = 0;
        KAR08 = 0;
        KAR09 = 0;
        KAR10 = 0;
        KAR11 = 0;
        KAR12 = 0;
        KAR13 = 0;
        KAR14 = 0;
        KAR15 = 0;
        KAR16 = 0;
        KAS01 = 0;
        KAS02 = 0;
        KAS03 = 0;
        KAS04 = 0;
        KAS05 = 0;
        KAS06 = 0;
        KAS07 = 0;
        KAS08 = 0;
        KAS09 = 0;
        KAS10 = 0;
        KAS11 = 0;
        KAS12 = 0;
        KAS13 = 0;
        KAS14 = 0;
        KAS15 = 0;
        KAS16 = 0;
        KISHU1 = 0;
        ZANM15 = 0;
        ZANM14 = 0;
        ZANM13 = 0;
        ZANM12 = 0;
        ZANM11 = 0;
        ZANM10 = 0;
        ZANM09 = 0;
        ZANM08 = 0;
        ZANM07 = 0;
        ZANM06 = 0;
        ZANM05 = 0;
        ZANM04 = 0;
        ZANM03 = 0;
        ZANM02 = 0;
        ZANM01 = 0;
        ZANM00 = 0;
        KISHU0 = 0;
        ZANP01 = 0;
        ZANP02 = 0;
        ZANP03 = 0;
        ZANP04 = 0;
        ZANP05 = 0;
        ZANP06 = 0;
        ZANP07 = 0;
        ZANP08 = 0;
        ZANP09 = 0;
        ZANP10 = 0;
        ZANP11 = 0;
        ZANP12 = 0;
        ZANP13 = 0;
        ZANP14 = 0;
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
        SELECT COUNT(KM2.KCODE) FROM KAMOKUMST KM2
        WHERE (KM2.EXT1_KS = :A_REC) AND (KM2.DAC = 1 OR KM2.DAC = 3)
          AND (KM2.USE > 0
               OR EXISTS (SELECT 1 FROM KAMOKU_SZ Z WHERE Z.KCODE = KM2.KCODE AND (Z.KISHU_KOMI <> 0 OR Z.KISHU_NUKI <> 0))
               OR EXISTS (SELECT 1 FROM KAMOKU_MS X WHERE X.KCODE = KM2.KCODE AND (X.KAR_NUK <> 0 OR X.KAS_NUK <> 0 OR X.KAR_TAX <> 0 OR X.KAS_TAX <> 0)))
        INTO :N1;
        N1_REC = A_REC;
      END
      IF ((A_DAC = 2 OR A_DAC = 4) AND N1 > 0) THEN
      BEGIN
        TAISHAKU = A_BLDAC;
        S = -1;
      END
      SELECT COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KISHU_KOMI WHEN :TAX = 1 THEN X.KISHU_NUKI ELSE 0 END), 0)
      FROM KAMOKU_SZ X WHERE X.KCODE = :A_KCODE
      INTO :O;
      KAISIZAN = KAISIZAN + S * O;
      -- The period rows of the account are added up here, period by period:
      -- one pivot of the 32 columns by CASE over every row cost about twice
      -- the rest of the procedure.
      T_KAR01 = 0; T_KAR02 = 0; T_KAR03 = 0; T_KAR04 = 0; T_KAR05 = 0; T_KAR06 = 0; T_KAR07 = 0; T_KAR08 = 0;
      T_KAR09 = 0; T_KAR10 = 0; T_KAR11 = 0; T_KAR12 = 0; T_KAR13 = 0; T_KAR14 = 0; T_KAR15 = 0; T_KAR16 = 0;
      T_KAS01 = 0; T_KAS02 = 0; T_KAS03 = 0; T_KAS04 = 0; T_KAS05 = 0; T_KAS06 = 0; T_KAS07 = 0; T_KAS08 = 0;
      T_KAS09 = 0; T_KAS10 = 0; T_KAS11 = 0; T_KAS12 = 0; T_KAS13 = 0; T_KAS14 = 0; T_KAS15 = 0; T_KAS16 = 0;
      FOR SELECT X.MNUM,
            COALESCE(CASE WHEN :TAX = 0 THEN X.KAR_NUK + X.KAR_TAX WHEN :TAX = 1 THEN X.KAR_NUK - X.KAR_IKKATSU ELSE 0 END, 0),
            COALESCE(CASE WHEN :TAX = 0 THEN X.KAS_NUK + X.KAS_TAX WHEN :TAX = 1 THEN X.KAS_NUK - X.KAS_IKKATSU ELSE 0 END, 0)
          FROM KAMOKU_MS X
          WHERE X.KCODE = :A_KCODE AND X.MNUM BETWEEN 1 AND 16
          INTO :M_M, :M_D, :M_C
      DO BEGIN
        IF (M_M <= 8) THEN
        BEGIN
          IF (M_M <= 4) THEN
          BEGIN
            IF (M_M <= 2) THEN
            BEGIN
              IF (M_M <= 1) THEN
              BEGIN
                T_KAR01 = T_KAR01 + M_D;
                T_KAS01 = T_KAS01 + M_C;
              END
              ELSE
              BEGIN
                T_KAR02 = T_KAR02 + M_D;
                T_KAS02 = T_KAS02 + M_C;
              END
            END
            ELSE
            BEGIN
              IF (M_M <= 3) THEN
              BEGIN
                T_KAR03 = T_KAR03 + M_D;
                T_KAS03 = T_KAS03 + M_C;
              END
              ELSE
              BEGIN
                T_KAR04 = T_KAR04 + M_D;
                T_KAS04 = T_KAS04 + M_C;
              END
            END
          END
          ELSE
          BEGIN
            IF (M_M <= 6) THEN
            BEGIN
              IF (M_M <= 5) THEN
              BEGIN
                T_KAR05 = T_KAR05 + M_D;
                T_KAS05 = T_KAS05 + M_C;
              END
              ELSE
              BEGIN
                T_KAR06 = T_KAR06 + M_D;
                T_KAS06 = T_KAS06 + M_C;
              END
            END
            ELSE
            BEGIN
              IF (M_M <= 7) THEN
              BEGIN
                T_KAR07 = T_KAR07 + M_D;
                T_KAS07 = T_KAS07 + M_C;
              END
              ELSE
              BEGIN
                T_KAR08 = T_KAR08 + M_D;
                T_KAS08 = T_KAS08 + M_C;
              END
            END
          END
        END
        ELSE
        BEGIN
          IF (M_M <= 12) THEN
          BEGIN
            IF (M_M <= 10) THEN
            BEGIN
              IF (M_M <= 9) THEN
              BEGIN
                T_KAR09 = T_KAR09 + M_D;
                T_KAS09 = T_KAS09 + M_C;
              END
              ELSE
              BEGIN
                T_KAR10 = T_KAR10 + M_D;
                T_KAS10 = T_KAS10 + M_C;
              END
            END
            ELSE
            BEGIN
              IF (M_M <= 11) THEN
              BEGIN
                T_KAR11 = T_KAR11 + M_D;
                T_KAS11 = T_KAS11 + M_C;
              END
              ELSE
              BEGIN
                T_KAR12 = T_KAR12 + M_D;
                T_KAS12 = T_KAS12 + M_C;
              END
            END
          END
          ELSE
          BEGIN
            IF (M_M <= 14) THEN
            BEGIN
              IF (M_M <= 13) THEN
              BEGIN
                T_KAR13 = T_KAR13 + M_D;
                T_KAS13 = T_KAS13 + M_C;
              END
              ELSE
              BEGIN
                T_KAR14 = T_KAR14 + M_D;
                T_KAS14 = T_KAS14 + M_C;
              END
            END
            ELSE
            BEGIN
              IF (M_M <= 15) THEN
              BEGIN
                T_KAR15 = T_KAR15 + M_D;
                T_KAS15 = T_KAS15 + M_C;
              END
              ELSE
              BEGIN
                T_KAR16 = T_KAR16 + M_D;
                T_KAS16 = T_KAS16 + M_C;
              END
            END
          END
        END
      END
      KKUBUN = 0;
      IF (TAX = 1 AND A_KCODE = K_UKE AND K_UKE <> '') THEN KKUBUN = 1;
      ELSE IF (TAX = 1 AND A_KCODE = K_HARAI AND K_HARAI <> '') THEN KKUBUN = 2;
      IF (KKUBUN > 0) THEN
      BEGIN
      SELECT
        COALESCE(SUM(CASE WHEN MNUM = 1 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 2 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 3 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 4 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 5 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 6 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 7 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 8 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 9 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 10 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 11 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 12 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 13 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 14 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 15 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 16 THEN KAR ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 1 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 2 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 3 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 4 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 5 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 6 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 7 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 8 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 9 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 10 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 11 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 12 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 13 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 14 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 15 THEN KAS ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN MNUM = 16 THEN KAS ELSE 0 END), 0)
      FROM KAMOKU_TAX X
      WHERE X.KKUBUN = :KKUBUN
      INTO :X_KAR01, :X_KAR02, :X_KAR03, :X_KAR04, :X_KAR05, :X_KAR06, :X_KAR07, :X_KAR08, :X_KAR09, :X_KAR10, :X_KAR11, :X_KAR12, :X_KAR13, :X_KAR14, :X_KAR15, :X_KAR16, :X_KAS01, :X_KAS02, :X_KAS03, :X_KAS04, :X_KAS05, :X_KAS06, :X_KAS07, :X_KAS08, :X_KAS09, :X_KAS10, :X_KAS11, :X_KAS12, :X_KAS13, :X_KAS14, :X_KAS15, :X_KAS16;
      T_KAR01 = T_KAR01 + TRUNC(X_KAR01); T_KAS01 = T_KAS01 + TRUNC(X_KAS01);
      T_KAR02 = T_KAR02 + TRUNC(X_KAR02); T_KAS02 = T_KAS02 + TRUNC(X_KAS02);
      T_KAR03 = T_KAR03 + TRUNC(X_KAR03); T_KAS03 = T_KAS03 + TRUNC(X_KAS03);
      T_KAR04 = T_KAR04 + TRUNC(X_KAR04); T_KAS04 = T_KAS04 + TRUNC(X_KAS04);
      T_KAR05 = T_KAR05 + TRUNC(X_KAR05); T_KAS05 = T_KAS05 + TRUNC(X_KAS05);
      T_KAR06 = T_KAR06 + TRUNC(X_KAR06); T_KAS06 = T_KAS06 + TRUNC(X_KAS06);
      T_KAR07 = T_KAR07 + TRUNC(X_KAR07); T_KAS07 = T_KAS07 + TRUNC(X_KAS07);
      T_KAR08 = T_KAR08 + TRUNC(X_KAR08); T_KAS08 = T_KAS08 + TRUNC(X_KAS08);
      T_KAR09 = T_KAR09 + TRUNC(X_KAR09); T_KAS09 = T_KAS09 + TRUNC(X_KAS09);
      T_KAR10 = T_KAR10 + TRUNC(X_KAR10); T_KAS10 = T_KAS10 + TRUNC(X_KAS10);
      T_KAR11 = T_KAR11 + TRUNC(X_KAR11); T_KAS11 = T_KAS11 + TRUNC(X_KAS11);
      T_KAR12 = T_KAR12 + TRUNC(X_KAR12); T_KAS12 = T_KAS12 + TRUNC(X_KAS12);
      T_KAR13 = T_KAR13 + TRUNC(X_KAR13); T_KAS13 = T_KAS13 + TRUNC(X_KAS13);
      T_KAR14 = T_KAR14 + TRUNC(X_KAR14); T_KAS14 = T_KAS14 + TRUNC(X_KAS14);
      T_KAR15 = T_KAR15 + TRUNC(X_KAR15); T_KAS15 = T_KAS15 + TRUNC(X_KAS15);
      T_KAR16 = T_KAR16 + TRUNC(X_KAR16); T_KAS16 = T_KAS16 + TRUNC(X_KAS16);
      END
      KAR01 = KAR01 + T_KAR01;
      KAR02 = KAR02 + T_KAR02;
      KAR03 = KAR03 + T_KAR03;
      KAR04 = KAR04 + T_KAR04;
      KAR05 = KAR05 + T_KAR05;
      KAR06 = KAR06 + T_KAR06;
      KAR07 = KAR07 + T_KAR07;
      KAR08 = KAR08 + T_KAR08;
      KAR09 = KAR09 + T_KAR09;
      KAR10 = KAR10 + T_KAR10;
      KAR11 = KAR11 + T_KAR11;
      KAR12 = KAR12 + T_KAR12;
      KAR13 = KAR13 + T_KAR13;
      KAR14 = KAR14 + T_KAR14;
      KAR15 = KAR15 + T_KAR15;
      KAR16 = KAR16 + T_KAR16;
      KAS01 = KAS01 + T_KAS01;
      KAS02 = KAS02 + T_KAS02;
      KAS03 = KAS03 + T_KAS03;
      KAS04 = KAS04 + T_KAS04;
      KAS05 = KAS05 + T_KAS05;
      KAS06 = KAS06 + T_KAS06;
      KAS07 = KAS07 + T_KAS07;
      KAS08 = KAS08 + T_KAS08;
      KAS09 = KAS09 + T_KAS09;
      KAS10 = KAS10 + T_KAS10;
      KAS11 = KAS11 + T_KAS11;
      KAS12 = KAS12 + T_KAS12;
      KAS13 = KAS13 + T_KAS13;
      KAS14 = KAS14 + T_KAS14;
      KAS15 = KAS15 + T_KAS15;
      KAS16 = KAS16 + T_KAS16;
      SELECT COALESCE(SUM(X.KISHU), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_1 WHEN :TAX = 1 THEN X.NUKIZAN_1 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_2 WHEN :TAX = 1 THEN X.NUKIZAN_2 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_3 WHEN :TAX = 1 THEN X.NUKIZAN_3 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_4 WHEN :TAX = 1 THEN X.NUKIZAN_4 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_5 WHEN :TAX = 1 THEN X.NUKIZAN_5 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_6 WHEN :TAX = 1 THEN X.NUKIZAN_6 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_7 WHEN :TAX = 1 THEN X.NUKIZAN_7 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_8 WHEN :TAX = 1 THEN X.NUKIZAN_8 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_9 WHEN :TAX = 1 THEN X.NUKIZAN_9 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_10 WHEN :TAX = 1 THEN X.NUKIZAN_10 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_11 WHEN :TAX = 1 THEN X.NUKIZAN_11 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_12 WHEN :TAX = 1 THEN X.NUKIZAN_12 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_13 WHEN :TAX = 1 THEN X.NUKIZAN_13 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :TAX = 0 THEN X.KOMIZAN_14 WHEN :TAX = 1 THEN X.NUKIZAN_14 ELSE 0 END), 0)
      FROM KAKOZAN X WHERE X.NENDO = 0 AND X.KCODE = :A_KCODE
      INTO :T_KISHU0, :T_ZANP01, :T_ZANP02, :T_ZANP03, :T_ZANP04, :T_ZANP05, :T_ZANP06, :T_ZANP07, :T_ZANP08, :T_ZANP09, :T_ZANP10, :T_ZANP11, :T_ZANP12, :T_ZANP13, :T_ZANP14;
      KISHU0 = KISHU0 + S * T_KISHU0;
      ZANP01 = ZANP01 + S * T_ZANP01;
      ZANP02 = ZANP02 + S * T_ZANP02;
      ZANP03 = ZANP03 + S * T_ZANP03;
      ZANP04 = ZANP04 + S * T_ZANP04;
      ZANP05 = ZANP05 + S * T_ZANP05;
      ZANP06 = ZANP06 + S * T_ZANP06;
      ZANP07 = ZANP07 + S * T_ZANP07;
      ZANP08 = ZANP08 + S * T_ZANP08;
      ZANP09 = ZANP09 + S * T_ZANP09;
      ZANP10 = ZANP10 + S * T_ZANP10;
      ZANP11 = ZANP11 + S * T_ZANP11;
      ZANP12 = ZANP12 + S * T_ZANP12;
      ZANP13 = ZANP13 + S * T_ZANP13;
      ZANP14 = ZANP14 + S * T_ZANP14;
      SELECT COALESCE(SUM(X.KISHU), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_1 WHEN :ZT = 1 THEN X.NUKIZAN_1 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_2 WHEN :ZT = 1 THEN X.NUKIZAN_2 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_3 WHEN :ZT = 1 THEN X.NUKIZAN_3 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_4 WHEN :ZT = 1 THEN X.NUKIZAN_4 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_5 WHEN :ZT = 1 THEN X.NUKIZAN_5 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_6 WHEN :ZT = 1 THEN X.NUKIZAN_6 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_7 WHEN :ZT = 1 THEN X.NUKIZAN_7 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_8 WHEN :ZT = 1 THEN X.NUKIZAN_8 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_9 WHEN :ZT = 1 THEN X.NUKIZAN_9 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_10 WHEN :ZT = 1 THEN X.NUKIZAN_10 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_11 WHEN :ZT = 1 THEN X.NUKIZAN_11 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_12 WHEN :ZT = 1 THEN X.NUKIZAN_12 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_13 WHEN :ZT = 1 THEN X.NUKIZAN_13 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_14 WHEN :ZT = 1 THEN X.NUKIZAN_14 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_15 WHEN :ZT = 1 THEN X.NUKIZAN_15 ELSE 0 END), 0),
        COALESCE(SUM(CASE WHEN :ZT = 0 THEN X.KOMIZAN_16 WHEN :ZT = 1 THEN X.NUKIZAN_16 ELSE 0 END), 0)
      FROM KAKOZAN X WHERE X.NENDO = 1 AND X.KCODE = :A_KCODE
      INTO :T_KISHU1, :T_ZANM15, :T_ZANM14, :T_ZANM13, :T_ZANM12, :T_ZANM11, :T_ZANM10, :T_ZANM09, :T_ZANM08, :T_ZANM07, :T_ZANM06, :T_ZANM05, :T_ZANM04, :T_ZANM03, :T_ZANM02, :T_ZANM01, :T_ZANM00;
      KISHU1 = KISHU1 + S * T_KISHU1;
      ZANM15 = ZANM15 + S * T_ZANM15;
      ZANM14 = ZANM14 + S * T_ZANM14;
      ZANM13 = ZANM13 + S * T_ZANM13;
      ZANM12 = ZANM12 + S * T_ZANM12;
      ZANM11 = ZANM11 + S * T_ZANM11;
      ZANM10 = ZANM10 + S * T_ZANM10;
      ZANM09 = ZANM09 + S * T_ZANM09;
      ZANM08 = ZANM08 + S * T_ZANM08;
      ZANM07 = ZANM07 + S * T_ZANM07;
      ZANM06 = ZANM06 + S * T_ZANM06;
      ZANM05 = ZANM05 + S * T_ZANM05;
      ZANM04 = ZANM04 + S * T_ZANM04;
      ZANM03 = ZANM03 + S * T_ZANM03;
      ZANM02 = ZANM02 + S * T_ZANM02;
      ZANM01 = ZANM01 + S * T_ZANM01;
      ZANM00 = ZANM00 + S * T_ZANM00;
    END
  END
  IF (HAVE_LINE = 1) THEN
    SUSPEND;
END^

SET TERM ; ^
