-- Linkage settings of the corporate edition: the older place of the settings
-- memo, the facility master row with SCODE ' ' (since moved to the
-- ACCREG_BLOB_BINARY memo "Sorvel連動" / "設定情報"; the wizard moves a memo
-- it finds here and clears the column).
ALTER TABLE SISETUMST
  ADD XSTR7 BLOB SUB_TYPE TEXT DEFAULT '';
