-- Medical-corporation data sets: past-year balances and budgets under the
-- medical chart's procedure signatures. They replace the procedures of the
-- same names that 043_monthly_procedures.sql gives a standard data set and
-- use the same shared bodies (SP_KANENDO_LIST, SP_YOSAN_LIST).
--
-- Scopes: SCODE a facility, GCODE a facility group (SISETUGROUPLIST), JIGYOU
-- a business category (the facilities whose SISETUMST.TL_JIGYOU equals it; 0
-- every facility). The line layouts are A4 (EXTERA4), A3 (EXTERA3) and the
-- facility comparison (EXTERKS). TAX 1 reads the amounts without tax; every
-- other value, the previous year's treatment 2 included, reads them with tax.

--#include ../balance_rules.sqlm

SET TERM ^ ;

-- Past years of one department over the facilities of a category (0 every one).
@PAST_YEARS_PROC(SP_KANENDO_BUMONGOKEI, (TAX INTEGER, BCODE VARCHAR(10), JIGYOU INTEGER), (IIF(:TAX = 1, 1, 0), 0, 0, IIF(:JIGYOU <> 0, 3, 0), '', '', :JIGYOU, 1, :BCODE))

-- Budgets of one department over the facilities of a category.
@BUDGET_PROC(SP_YOSAN_BUMONGOKEI, (TAX INTEGER, BCODE VARCHAR(10), JIGYOU INTEGER), (IIF(:TAX = 1, 1, 0), 0, IIF(:JIGYOU <> 0, 3, 0), '', '', :JIGYOU, 1, :BCODE))

-- Past years of a facility, of a category's facilities or of the whole corporation.
@PAST_YEARS_PROC(SP_KANENDO_ZANDAKA, (SCODE VARCHAR(10), TAX INTEGER, JIGYOU INTEGER), (IIF(:TAX = 1, 1, 0), 0, 0, IIF(:SCODE <> '', 1, IIF(:JIGYOU <> 0, 3, 0)), :SCODE, '', :JIGYOU, 0, ''))

-- Budgets of a facility, of a category's facilities or of the whole corporation.
@BUDGET_PROC(SP_YOSAN, (TAX INTEGER, SCODE VARCHAR(10), JIGYOU INTEGER), (IIF(:TAX = 1, 1, 0), 0, IIF(:SCODE <> '', 1, IIF(:JIGYOU <> 0, 3, 0)), :SCODE, '', :JIGYOU, 0, ''))

-- Past years of one facility.
@PAST_YEARS_PROC(SP_KANENDO_ZANDAK_SISETU, (SCODE VARCHAR(10), TAX INTEGER), (IIF(:TAX = 1, 1, 0), 0, 0, 1, :SCODE, '', 0, 0, ''))

-- Budgets of one facility.
@BUDGET_PROC(SP_YOSAN_SISETU, (TAX INTEGER, SCODE VARCHAR(10)), (IIF(:TAX = 1, 1, 0), 0, 1, :SCODE, '', 0, 0, ''))

-- Past years of one department of a facility (SCODE blank: every facility;
-- BCODE blank: every department).
@PAST_YEARS_PROC(SP_KANENDO_BUMON_ZANDAKA, (SCODE VARCHAR(10), BCODE VARCHAR(10), TAX INTEGER, HAIBUN INTEGER), (IIF(:TAX = 1, 1, 0), 0, :HAIBUN, @BRANCH_MODE(:SCODE), :SCODE, '', 0, @DEPARTMENT_MODE(:BCODE), :BCODE))

-- Past years of one department of a facility, A4 lines (blank codes as above).
@PAST_YEARS_PROC(SP_KANENDO_BUMON_ZANDAKA_A4, (SCODE VARCHAR(10), BCODE VARCHAR(10), TAX INTEGER, HAIBUN INTEGER), (IIF(:TAX = 1, 1, 0), 1, :HAIBUN, @BRANCH_MODE(:SCODE), :SCODE, '', 0, @DEPARTMENT_MODE(:BCODE), :BCODE))

-- Budgets of one department of a facility (blank codes as above; budgets
-- are not allocated).
@BUDGET_PROC(SP_YOSAN_BUMON, (TAX INTEGER, SCODE VARCHAR(10), BCODE VARCHAR(10), HAIBUN INTEGER), (IIF(:TAX = 1, 1, 0), 0, @BRANCH_MODE(:SCODE), :SCODE, '', 0, @DEPARTMENT_MODE(:BCODE), :BCODE))

-- Budgets of one department of a facility, A4 lines (blank codes as above).
@BUDGET_PROC(SP_YOSAN_BUMON_A4, (SCODE VARCHAR(10), BCODE VARCHAR(10), HAIBUN INTEGER), (0, 1, @BRANCH_MODE(:SCODE), :SCODE, '', 0, @DEPARTMENT_MODE(:BCODE), :BCODE))

-- Past years of a facility group.
@PAST_YEARS_PROC(SP_KANENDO_ZANDAKA_GROUP, (GCODE VARCHAR(10), TAX INTEGER), (IIF(:TAX = 1, 1, 0), 0, 0, 2, '', :GCODE, 0, 0, ''))

-- Budgets of a facility group.
@BUDGET_PROC(SP_YOSAN_GROUP, (TAX INTEGER, GCODE VARCHAR(10)), (IIF(:TAX = 1, 1, 0), 0, 2, '', :GCODE, 0, 0, ''))

-- Past years of one department over a category's facilities, A4 lines.
@PAST_YEARS_PROC(SP_KANENDO_JIGYOBETUBUMON_A4, (TAX INTEGER, BCODE VARCHAR(10), JIGYOU INTEGER), (IIF(:TAX = 1, 1, 0), 1, 0, IIF(:JIGYOU <> 0, 3, 0), '', '', :JIGYOU, 1, :BCODE))

-- Budgets of one department over a category's facilities, A4 lines.
@BUDGET_PROC(SP_YOSAN_JIGYOBETUBUMON_A4, (BCODE VARCHAR(10), JIGYOU INTEGER), (0, 1, IIF(:JIGYOU <> 0, 3, 0), '', '', :JIGYOU, 1, :BCODE))

-- Past years on the A4 lines.
@PAST_YEARS_PROC(SP_KANENDO_ZANDAKA_A4, (SCODE VARCHAR(10), TAX INTEGER, JIGYOU INTEGER), (IIF(:TAX = 1, 1, 0), 1, 0, IIF(:SCODE <> '', 1, IIF(:JIGYOU <> 0, 3, 0)), :SCODE, '', :JIGYOU, 0, ''))

-- Budgets on the A4 lines.
@BUDGET_PROC(SP_YOSAN_A4, (SCODE VARCHAR(10), JIGYOU INTEGER), (0, 1, IIF(:SCODE <> '', 1, IIF(:JIGYOU <> 0, 3, 0)), :SCODE, '', :JIGYOU, 0, ''))

-- Past years on the A3 lines.
@PAST_YEARS_PROC(SP_KANENDO_ZANDAKA_A3, (TAX INTEGER, SCODE VARCHAR(10)), (IIF(:TAX = 1, 1, 0), 2, 0, IIF(:SCODE <> '', 1, 0), :SCODE, '', 0, 0, ''))

-- Past years of a category's facilities on the A3 lines.
@PAST_YEARS_PROC(SP_KANENDO_JIGYOBETU_A3, (TAX INTEGER, JIGYOU INTEGER), (IIF(:TAX = 1, 1, 0), 2, 0, IIF(:JIGYOU <> 0, 3, 0), '', '', :JIGYOU, 0, ''))

-- Past years of one department on the facility-comparison lines.
@PAST_YEARS_PROC(SP_KANENDO_BUMONGOKEI_KS, (TAX INTEGER, BCODE VARCHAR(10), JIGYOU INTEGER), (IIF(:TAX = 1, 1, 0), 3, 0, IIF(:JIGYOU <> 0, 3, 0), '', '', :JIGYOU, 1, :BCODE))

-- Budgets of one department on the facility-comparison lines.
@BUDGET_PROC(SP_YOSAN_BUMONGOKEI_KS, (BCODE VARCHAR(10)), (0, 3, 0, '', '', 0, 1, :BCODE))

-- Past years on the facility-comparison lines: a facility, a facility group, a category or the whole corporation.
@PAST_YEARS_PROC(SP_KANENDO_ZANDAKA_KESSAN, (SCODE VARCHAR(10), GCODE VARCHAR(10), TAX INTEGER, JIGYOU INTEGER), (IIF(:TAX = 1, 1, 0), 3, 0, IIF(:SCODE <> '', 1, IIF(:GCODE <> '', 2, IIF(:JIGYOU <> 0, 3, 0))), :SCODE, :GCODE, :JIGYOU, 0, ''))

-- Budgets on the facility-comparison lines.
@BUDGET_PROC(SP_YOSAN_KESSAN, (SCODE VARCHAR(10), GCODE VARCHAR(10), JIGYOU INTEGER), (0, 3, IIF(:SCODE <> '', 1, IIF(:GCODE <> '', 2, IIF(:JIGYOU <> 0, 3, 0))), :SCODE, :GCODE, :JIGYOU, 0, ''))

SET TERM ; ^
