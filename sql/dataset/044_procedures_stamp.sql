-- The stamp of the balance procedures (041-043 and their medical
-- counterparts): the revision of the program whose scripts made them. The
-- data set's open reads it and renews the bodies of an earlier revision,
-- never those of a later one; it adds the routines' record version when it
-- has compared them (see src/database/SchemaProcedures.h). Raised with
-- kSchemaProceduresRevision whenever one of those bodies changes.

COMMENT ON DATABASE IS 'procedures revision=2';
