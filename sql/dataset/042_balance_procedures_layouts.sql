-- Trial-balance procedures of the A4 and A3 statement layouts and of the
-- departments (data-set database). They compute what the settings-record
-- trial balance computes for the same scope, with the amounts of
-- SP_SISANHYO_MOVES (041_balance_procedures.sql).
--
-- SP_SISANHYO_LINES is the shared body of the A4 (LAYOUT 1, EXTERA4 and
-- KAMOKUMST.EXT1_A4) and A3 (LAYOUT 2, EXTERA3 and EXT1_A3) procedures: one
-- record per layout line (KGROUP, SUBREC), the accounts placed on a line
-- merged into it in USERCODE order:
--  - GROUPM1 = GROUPM2 = the line's KGROUP, MSTREC = the line's REC;
--  - KNAME is the line caption KNAME1, or the first account's name when the
--    caption is blank; KCODE and USERCODE are the first account's, or "-"
--    when the line holds several accounts or a caption other than the
--    account's name;
--  - BSPL and TAISHAKU are the last account's; amounts add up as they are;
--  - an account without an opening-balance row (KAMOKU_SZ) in the scope,
--    branches and department both, is left out, and so is a line without
--    any such account.
-- SCODE names one branch, else SITENGROUP a branch group (a group without
-- members restricts nothing); BCODE one department; HAIBUN 1 allocates the
-- common department "00" (SP_SISANHYO_MOVES).

--#include balance_rules.sqlm

-- The line records of SOURCE, a call of SP_SISANHYO_LINES, as they come.
--#define LINE_RECORDS_OF(SOURCE)
RETURNS (@BALANCE_COLUMNS, MSTREC INTEGER, SUBREC INTEGER)
AS
BEGIN
  FOR SELECT @BALANCE_FIELDS(), MSTREC, SUBREC
      FROM ${SOURCE}
      INTO @BALANCE_FIELDS(:), :MSTREC, :SUBREC
  DO SUSPEND;
--#end

SET TERM ^ ;

CREATE OR ALTER PROCEDURE SP_SISANHYO_LINES (
  TAX INTEGER,
  LAYOUT INTEGER,
  HAIBUN INTEGER,
  SCODE VARCHAR(10),
  SITENGROUP VARCHAR(10),
  BCODE VARCHAR(10))
RETURNS (@BALANCE_COLUMNS, MSTREC INTEGER, SUBREC INTEGER)
AS
  DECLARE VARIABLE S_MODE INTEGER = 0;
  DECLARE VARIABLE B_MODE INTEGER = 0;
  @LINE_VARIABLES
  DECLARE VARIABLE NO_H VARCHAR(10);
  DECLARE VARIABLE T_OPEN NUMERIC(18,4) = 0;
  @TB_WORK_VARIABLES
BEGIN
  @SCOPE_MODES()

  FOR @LAYOUT_ACCOUNTS(EXTERA4, EXT1_A4, 1, )
      UNION ALL
      @LAYOUT_ACCOUNTS(EXTERA3, EXT1_A3, 2, )
      ORDER BY 2, 3, 7
      INTO :A_REC, :A_KGROUP, :A_SUBREC, :A_KNAME1, :A_GROUPM1, :A_KCODE, :A_USERCODE,
           :A_KNAME, :A_BPFLG, :A_DAC
  DO BEGIN
    IF (A_GROUPM1 IS DISTINCT FROM '9900'
        AND EXISTS (SELECT 1 FROM KAMOKU_SZ X WHERE X.KCODE = :A_KCODE AND @IN_BRANCHES(X))) THEN
    BEGIN
      @LINE_ACCOUNT
      SELECT @MOVES_TOTALS
      FROM SP_SISANHYO_MOVES(:TAX, :HAIBUN, :S_MODE, :SCODE, :SITENGROUP, 0, :B_MODE, :BCODE, :A_KCODE, :NO_H) M
      INTO :T_OPEN, @PERIODS(:T_, KAR), @PERIODS(:T_, KAS);
      KAISIZAN = KAISIZAN + T_OPEN;
      @TB_ADD_WORK
    END
  END
  IF (HAVE_LINE = 1) THEN
    SUSPEND;
END^

-- A4 lines of the whole data set (SCODE and SITENGROUP empty), of a branch
-- group (SITENGROUP) or of one branch (SCODE).
CREATE OR ALTER PROCEDURE SP_SISANHYO_A4 (TAX INTEGER, SCODE VARCHAR(10), SITENGROUP VARCHAR(10))
@LINE_RECORDS_OF(SP_SISANHYO_LINES(:TAX, 1, 0, :SCODE, :SITENGROUP, ''))
END^

-- A3 lines of the whole data set, a branch group or one branch.
CREATE OR ALTER PROCEDURE SP_SISANHYO_A3 (TAX INTEGER, SCODE VARCHAR(10), SITENGROUP VARCHAR(10))
@LINE_RECORDS_OF(SP_SISANHYO_LINES(:TAX, 2, 0, :SCODE, :SITENGROUP, ''))
END^

-- A4 lines of one department over every branch.
CREATE OR ALTER PROCEDURE SP_SISANHYO_BUMONGOKEI_A4 (TAX INTEGER, BCODE VARCHAR(10))
@LINE_RECORDS_OF(SP_SISANHYO_LINES(:TAX, 1, 0, '', '', :BCODE))
END^

-- A3 lines of one department over every branch.
CREATE OR ALTER PROCEDURE SP_SISANHYO_BUMONGOKEI_A3 (TAX INTEGER, BCODE VARCHAR(10))
@LINE_RECORDS_OF(SP_SISANHYO_LINES(:TAX, 2, 0, '', '', :BCODE))
END^

-- Accounts of one department of one branch (SCODE empty: every branch), the
-- common department allocated when HAIBUN is 1.
CREATE OR ALTER PROCEDURE SP_SISANHYO_BUMON (TAX INTEGER, HAIBUN INTEGER, SCODE VARCHAR(10), BCODE VARCHAR(10))
@ACCOUNT_RECORDS_OF(SP_SISANHYO(:TAX, :SCODE, '', :HAIBUN, :BCODE))
END^

-- A4 lines of one department of one branch, allocated when HAIBUN is 1.
CREATE OR ALTER PROCEDURE SP_SISANHYO_BUMON_A4 (TAX INTEGER, HAIBUN INTEGER, SCODE VARCHAR(10), BCODE VARCHAR(10))
@LINE_RECORDS_OF(SP_SISANHYO_LINES(:TAX, 1, :HAIBUN, :SCODE, '', :BCODE))
END^

-- A3 lines of one department of one branch, allocated when HAIBUN is 1.
CREATE OR ALTER PROCEDURE SP_SISANHYO_BUMON_A3 (TAX INTEGER, HAIBUN INTEGER, SCODE VARCHAR(10), BCODE VARCHAR(10))
@LINE_RECORDS_OF(SP_SISANHYO_LINES(:TAX, 2, :HAIBUN, :SCODE, '', :BCODE))
END^

SET TERM ; ^
