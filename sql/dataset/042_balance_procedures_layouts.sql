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
  DECLARE VARIABLE HAVE_LINE INTEGER = 0;
  DECLARE VARIABLE N INTEGER = 0;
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
  DECLARE VARIABLE NO_H VARCHAR(10);
  DECLARE VARIABLE T_OPEN NUMERIC(18,4) = 0;
  @DECLARE_PERIODS(T_)
BEGIN
  @SCOPE_MODES

  FOR SELECT L.REC, L.KGROUP, L.SUBREC, COALESCE(L.KNAME1, ''), KM.GROUPM1, KM.KCODE, KM.USERCODE,
             KM.KNAME, KM.BPFLG, KM.DAC
        FROM EXTERA4 L
        INNER JOIN KAMOKUMST KM ON (L.REC = KM.EXT1_A4)
        WHERE (:LAYOUT = 1)
      UNION ALL
      SELECT L.REC, L.KGROUP, L.SUBREC, COALESCE(L.KNAME1, ''), KM.GROUPM1, KM.KCODE, KM.USERCODE,
             KM.KNAME, KM.BPFLG, KM.DAC
        FROM EXTERA3 L
        INNER JOIN KAMOKUMST KM ON (L.REC = KM.EXT1_A3)
        WHERE (:LAYOUT = 2)
      ORDER BY 2, 3, 7
      INTO :A_REC, :A_KGROUP, :A_SUBREC, :A_KNAME1, :A_GROUPM1, :A_KCODE, :A_USERCODE,
           :A_KNAME, :A_BPFLG, :A_DAC
  DO BEGIN
    IF (A_GROUPM1 IS DISTINCT FROM '9900'
        AND EXISTS (SELECT 1 FROM KAMOKU_SZ X WHERE X.KCODE = :A_KCODE AND @IN_BRANCHES(X))) THEN
    BEGIN
      IF (HAVE_LINE = 1 AND (A_KGROUP IS DISTINCT FROM L_KGROUP OR A_SUBREC IS DISTINCT FROM L_SUBREC)) THEN
      BEGIN
        SUSPEND;
        HAVE_LINE = 0;
      END
      IF (HAVE_LINE = 0) THEN
      BEGIN
        KAISIZAN = 0;
        @ZERO_PERIODS()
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
      SELECT COALESCE(SUM(IIF(M.MNUM = 0, M.D, 0)), 0),
        @for(P, 1..16, ", ", COALESCE(SUM(IIF(M.MNUM = ${P}, M.D, 0)), 0)),
        @for(P, 1..16, ", ", COALESCE(SUM(IIF(M.MNUM = ${P}, M.C, 0)), 0))
      FROM SP_SISANHYO_MOVES(:TAX, :HAIBUN, :S_MODE, :SCODE, :SITENGROUP, 0, :B_MODE, :BCODE, :A_KCODE, :NO_H) M
      INTO :T_OPEN, @PERIODS(:T_);
      KAISIZAN = KAISIZAN + T_OPEN;
      @ADD_PERIODS(, T_)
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
