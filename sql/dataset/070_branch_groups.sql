-- Branch groups: a group (GCODE) names a set of branches listed in
-- SISETUGROUPLIST. The branch list reads a group only when the operator may
-- use every one of its branches.
CREATE TABLE SISETUGROUP (
  GCODE  VARCHAR(10) NOT NULL,
  GNAME  VARCHAR(60) DEFAULT '',
  CONSTRAINT PK_SISETUGROUP PRIMARY KEY (GCODE)
);
