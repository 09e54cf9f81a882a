-- Medical-corporation data sets: the trial-balance procedures under the
-- medical chart's signatures, with the business category (JIGYOU: the
-- facilities whose SISETUMST.TL_JIGYOU equals it) as one more scope. The
-- amounts of one account or sub-account come from the data set's own
-- SP_SISANHYO_MOVES (041_balance_procedures.sql), whose scope S_MODE 3 is
-- this category. The record bodies SP_TL_SISANHYO_PLAIN and
-- SP_TL_SISANHYO_LINES stay apart from the standard SP_SISANHYO and
-- SP_SISANHYO_LINES: their records carry the medical chart's second
-- classification (GROUPR1, GROUPR2) and the facility-comparison code
-- (GROUPM3), a line's records its KGROUP in all of them, and the lines know
-- a third layout (EXTERKS) on which a credit-side account among debit-side
-- accounts takes the line's side and enters its opening negated.
-- The facility comparison (SP_SISETUHIKAKU_SISANHYO,
-- SP_SISANHYO_BUMONGOKEI_KS) reads the lines of the statements layout
-- (EXTERKS) through the same body.

--#include ../balance_rules.sqlm

-- The amounts of the account KCODE (H NULL) or of its sub-account H in the
-- procedure's scope, into the record.
--#define ACCOUNT_MOVES(H) SELECT @MOVES_TOTALS FROM SP_SISANHYO_MOVES(:TAX, :HAIBUN, :S_MODE, :SCODE, :SITENGROUP, :JIGYOU, :B_MODE, :BCODE, :KCODE, ${H}) M INTO @TB_AMOUNTS(:);
-- The opening rows X of the sub-accounts of KCODE in the scope.
--#define SCOPE_SUBACCOUNTS X.KCODE = :KCODE AND X.HCODE <> ' ' AND @FACILITIES(X) AND @DEPARTMENT(X)
-- The scope modes with the business category JIGYOU as S_MODE 3.
--#define FACILITY_MODES @SCOPE_MODES(ELSE IF (COALESCE(JIGYOU, 0) <> 0) THEN S_MODE = 3;)
-- The record columns of the medical chart: the chart's second
-- classification (GROUPR1, GROUPR2) and the facility-comparison code
-- (GROUPM3) after the standard classification, then the amounts; an
-- account record ends with its sub-account, a line record with its layout
-- record.
--#define RECORD_HEAD GROUPM1 VARCHAR(10), GROUPM2 VARCHAR(10), GROUPR1 VARCHAR(10), GROUPR2 VARCHAR(10), GROUPM3 VARCHAR(10), USERCODE VARCHAR(10), KCODE VARCHAR(10), KNAME VARCHAR(60), BSPL VARCHAR(2), TAISHAKU INTEGER, @TB_AMOUNT_COLUMNS
--#define ACCOUNT_TAIL HOJCNT INTEGER, HCODE VARCHAR(10), HNAME VARCHAR(60)
--#define LINE_TAIL MSTREC INTEGER, SUBREC INTEGER
-- The lines read the account's line side too (for the statements layout).
--#define BLDAC , KM.BLDAC

-- The columns NAMES (separated by blanks), each written with PRE before it.
--#define COLS(PRE, NAMES) @for(C, ${NAMES}, ", ", ${PRE}${C})
--#define ACCOUNT_NAMES(PRE) @COLS(${PRE}, GROUPM1 GROUPM2 GROUPR1 GROUPR2 GROUPM3 USERCODE KCODE KNAME BSPL TAISHAKU), @TB_AMOUNTS(${PRE}), @COLS(${PRE}, HOJCNT HCODE HNAME)
--#define LINE_NAMES(PRE) @COLS(${PRE}, GROUPM1 GROUPM2 USERCODE KCODE KNAME BSPL TAISHAKU), @TB_AMOUNTS(${PRE}), @COLS(${PRE}, MSTREC SUBREC)
-- A procedure NAME with the parameters PARAMS (in brackets) that passes on
-- the account records of SP_TL_SISANHYO_PLAIN, or the line records of
-- SP_TL_SISANHYO_LINES under the line's group, called with ARGS.
--#define ACCOUNTS_PROC(NAME, PARAMS, ARGS)
CREATE OR ALTER PROCEDURE ${NAME} ${PARAMS}
RETURNS (@RECORD_HEAD, @ACCOUNT_TAIL)
AS
BEGIN
  FOR SELECT @ACCOUNT_NAMES() FROM SP_TL_SISANHYO_PLAIN${ARGS} INTO @ACCOUNT_NAMES(:)
  DO BEGIN
    SUSPEND;
  END
END^
--#end
--#define LINES_PROC(NAME, PARAMS, ARGS)
CREATE OR ALTER PROCEDURE ${NAME} ${PARAMS}
RETURNS (@RECORD_HEAD, @LINE_TAIL)
AS
BEGIN
  FOR SELECT @LINE_NAMES() FROM SP_TL_SISANHYO_LINES${ARGS} INTO @LINE_NAMES(:)
  DO BEGIN
    GROUPR1 = GROUPM1;
    GROUPR2 = GROUPM2;
    GROUPM3 = GROUPM1;
    SUSPEND;
  END
END^
--#end

SET TERM ^ ;

-- The account records, each followed, when it has sub-accounts, by the
-- amounts kept without one (if any) and by each sub-account.
CREATE OR ALTER PROCEDURE SP_TL_SISANHYO_PLAIN (
  TAX INTEGER,
  HAIBUN INTEGER,
  SCODE VARCHAR(10),
  SITENGROUP VARCHAR(10),
  JIGYOU INTEGER,
  BCODE VARCHAR(10))
RETURNS (@RECORD_HEAD, @ACCOUNT_TAIL)
AS
  DECLARE VARIABLE S_MODE INTEGER = 0;
  DECLARE VARIABLE B_MODE INTEGER = 0;
  DECLARE VARIABLE A_NAME VARCHAR(60);
  DECLARE VARIABLE H VARCHAR(10);
  DECLARE VARIABLE NO_H VARCHAR(10);
BEGIN
  @FACILITY_MODES

  FOR SELECT DISTINCT KM.GROUPM1, KM.GROUPM2, COALESCE(KM.GROUPR1, ''), COALESCE(KM.GROUPR2, ''), COALESCE(KM.GROUPM3, ''), KM.KCODE, KM.USERCODE, KM.KNAME, KM.BPFLG, KM.DAC
      FROM KAMOKU_SZ X
      INNER JOIN SISETUMST SM ON (X.SCODE = SM.SCODE)
      INNER JOIN BUMONMST BM ON (X.BCODE = BM.BCODE)
      INNER JOIN KAMOKUMST KM ON (X.KCODE = KM.KCODE)
      INNER JOIN HOJOMST HM ON (X.KCODE = HM.KCODE AND X.HCODE = HM.HCODE)
      WHERE @FACILITIES(X)
      ORDER BY KM.GROUPM1, KM.USERCODE
      INTO :GROUPM1, :GROUPM2, :GROUPR1, :GROUPR2, :GROUPM3, :KCODE, :USERCODE, :KNAME, :BSPL, :TAISHAKU
  DO BEGIN
    IF (GROUPM1 IS DISTINCT FROM '9900') THEN
    BEGIN
      A_NAME = KNAME;
      -- The account itself.
      @ACCOUNT_MOVES(:NO_H)
      SELECT COUNT(DISTINCT X.HCODE) FROM KAMOKU_SZ X
      WHERE @SCOPE_SUBACCOUNTS
      INTO :HOJCNT;
      HCODE = '';
      HNAME = '';
      SUSPEND;

      IF (HOJCNT > 0) THEN
      BEGIN
        -- Amounts kept without a sub-account.
        H = ' ';
        @ACCOUNT_MOVES(:H)
        IF (@ANY_AMOUNT) THEN
        BEGIN
          HCODE = ' ';
          HNAME = A_NAME;
          SUSPEND;
        END
        FOR SELECT DISTINCT X.HCODE FROM KAMOKU_SZ X
            WHERE @SCOPE_SUBACCOUNTS
            ORDER BY X.HCODE
            INTO :H
        DO BEGIN
          HCODE = H;
          HNAME = COALESCE((SELECT FIRST 1 HM.HNAME FROM HOJOMST HM WHERE HM.KCODE = :KCODE AND HM.HCODE = :H), '');
          @ACCOUNT_MOVES(:H)
          SUSPEND;
        END
      END
    END
  END
END^

-- The line records of the layout LAYOUT: 1 A4, 2 A3, 3 the statements.
CREATE OR ALTER PROCEDURE SP_TL_SISANHYO_LINES (
  TAX INTEGER,
  LAYOUT INTEGER,
  HAIBUN INTEGER,
  SCODE VARCHAR(10),
  SITENGROUP VARCHAR(10),
  JIGYOU INTEGER,
  BCODE VARCHAR(10))
RETURNS (GROUPM1 VARCHAR(10), GROUPM2 VARCHAR(10), USERCODE VARCHAR(10), KCODE VARCHAR(10), KNAME VARCHAR(60), BSPL VARCHAR(2), TAISHAKU INTEGER, @TB_AMOUNT_COLUMNS, @LINE_TAIL)
AS
  DECLARE VARIABLE S_MODE INTEGER = 0;
  DECLARE VARIABLE B_MODE INTEGER = 0;
  @LINE_VARIABLES
  DECLARE VARIABLE A_BLDAC INTEGER;
  DECLARE VARIABLE N1 INTEGER = 0;
  DECLARE VARIABLE S INTEGER = 1;
  DECLARE VARIABLE NO_H VARCHAR(10);
  DECLARE VARIABLE T_OPEN NUMERIC(18,4) = 0;
  @TB_WORK_VARIABLES
BEGIN
  @FACILITY_MODES

  FOR @LAYOUT_ACCOUNTS(EXTERA4, EXT1_A4, 1, @BLDAC)
      UNION ALL
      @LAYOUT_ACCOUNTS(EXTERA3, EXT1_A3, 2, @BLDAC)
      UNION ALL
      @LAYOUT_ACCOUNTS(EXTERKS, EXT1_KS, 3, @BLDAC)
          AND @ACCOUNT_IN_USE(KM)
      ORDER BY 2, 3, 7
      INTO :A_REC, :A_KGROUP, :A_SUBREC, :A_KNAME1, :A_GROUPM1, :A_KCODE, :A_USERCODE,
           :A_KNAME, :A_BPFLG, :A_DAC, :A_BLDAC
  DO BEGIN
    -- An account with rows in the scope; on the statements lines also one
    -- with only period amounts there.
    IF (A_GROUPM1 IS DISTINCT FROM '9900'
        AND (EXISTS (SELECT 1 FROM KAMOKU_SZ X WHERE X.KCODE = :A_KCODE AND @FACILITIES(X) AND @DEPARTMENT(X))
             OR (:LAYOUT = 3 AND EXISTS (SELECT 1 FROM KAMOKU_MS X WHERE X.KCODE = :A_KCODE AND @HAS_PERIOD_AMOUNT(X) AND @FACILITIES(X) AND @DEPARTMENT(X))))) THEN
    BEGIN
      @LINE_ACCOUNT
      -- On the statements lines an account of the credit side (DAC 2 or 4)
      -- among accounts of the debit side takes the line's side BLDAC and
      -- enters its opening balance negated.
      S = 1;
      IF (LAYOUT = 3 AND (A_DAC = 2 OR A_DAC = 4)) THEN
      BEGIN
        @DEBIT_ACCOUNTS_ON_LINE(:A_REC)
        INTO :N1;
        IF (N1 > 0) THEN
        BEGIN
          TAISHAKU = A_BLDAC;
          S = -1;
        END
      END
      SELECT @MOVES_TOTALS
      FROM SP_SISANHYO_MOVES(:TAX, :HAIBUN, :S_MODE, :SCODE, :SITENGROUP, :JIGYOU, :B_MODE, :BCODE, :A_KCODE, :NO_H) M
      INTO :T_OPEN, @PERIODS(:T_, KAR), @PERIODS(:T_, KAS);
      KAISIZAN = KAISIZAN + S * T_OPEN;
      @TB_ADD_WORK
    END
  END
  IF (HAVE_LINE = 1) THEN
    SUSPEND;
END^

-- Accounts of a facility, of a category's facilities or of the whole corporation.
@ACCOUNTS_PROC(SP_SISANHYO, (SCODE VARCHAR(10), TAX INTEGER, JIGYOU INTEGER), (:TAX, 0, :SCODE, '', :JIGYOU, ''))

-- Lines of a facility, of a category's facilities or of the whole corporation.
@LINES_PROC(SP_SISANHYO_A4, (SCODE VARCHAR(10), TAX INTEGER, JIGYOU INTEGER), (:TAX, 1, 0, :SCODE, '', :JIGYOU, ''))

-- Lines of one department over a category's facilities.
@LINES_PROC(SP_SISANHYO_JIGYOBETUBUMON_A4, (TAX INTEGER, BCODE VARCHAR(10), JIGYOU INTEGER), (:TAX, 1, 0, '', '', :JIGYOU, :BCODE))

-- Lines of one department of a facility.
@LINES_PROC(SP_SISANHYO_BUMON_A4, (SCODE VARCHAR(10), BCODE VARCHAR(10), TAX INTEGER, HAIBUN INTEGER), (:TAX, 1, :HAIBUN, :SCODE, '', 0, :BCODE))

-- Lines of a facility, of a category's facilities or of the whole corporation.
@LINES_PROC(SP_SISANHYO_A3, (SCODE VARCHAR(10), TAX INTEGER, JIGYOU INTEGER), (:TAX, 2, 0, :SCODE, '', :JIGYOU, ''))

-- Lines of one department over a category's facilities.
@LINES_PROC(SP_SISANHYO_JIGYOBETUBUMON_A3, (TAX INTEGER, BCODE VARCHAR(10), JIGYOU INTEGER), (:TAX, 2, 0, '', '', :JIGYOU, :BCODE))

-- Lines of one department of a facility.
@LINES_PROC(SP_SISANHYO_BUMON_A3, (SCODE VARCHAR(10), BCODE VARCHAR(10), TAX INTEGER, HAIBUN INTEGER), (:TAX, 2, :HAIBUN, :SCODE, '', 0, :BCODE))

-- Accounts of one department over a category's facilities (0 every one).
@ACCOUNTS_PROC(SP_SISANHYO_BUMONGOKEI, (TAX INTEGER, BCODE VARCHAR(10), JIGYOU INTEGER), (:TAX, 0, '', '', :JIGYOU, :BCODE))

-- Accounts of one facility.
@ACCOUNTS_PROC(SP_SISANHYO_SISETU, (SCODE VARCHAR(10), TAX INTEGER), (:TAX, 0, :SCODE, '', 0, ''))

-- Accounts of one department of a facility.
@ACCOUNTS_PROC(SP_SISANHYO_BUMON, (SCODE VARCHAR(10), BCODE VARCHAR(10), TAX INTEGER, HAIBUN INTEGER), (:TAX, :HAIBUN, :SCODE, '', 0, :BCODE))

-- Accounts of a facility group.
@ACCOUNTS_PROC(SP_SISANHYO_GROUP, (GCODE VARCHAR(10), TAX INTEGER), (:TAX, 0, '', :GCODE, 0, ''))

-- The facility comparison on the statements lines: one facility SCODE, else
-- a facility group GCODE, else the facilities of a business category JIGYOU,
-- else the whole corporation. The comparison (KIND 0) and its statements
-- (KIND 1) read the same lines; GROUPM3 is the line's group.
@LINES_PROC(SP_SISETUHIKAKU_SISANHYO, (SCODE VARCHAR(10), GCODE VARCHAR(10), TAX INTEGER, JIGYOU INTEGER, KIND INTEGER), (:TAX, 3, 0, :SCODE, :GCODE, :JIGYOU, ''))

-- The facility comparison of one department over every facility.
@LINES_PROC(SP_SISANHYO_BUMONGOKEI_KS, (TAX INTEGER, BCODE VARCHAR(10)), (:TAX, 3, 0, '', '', 0, :BCODE))

SET TERM ; ^
