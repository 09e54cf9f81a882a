// The indexes a data set's open switches on again are exactly those its
// schema creates (for either kind of data set): none is missed, and none of
// the user's own is touched.

#include "database/SchemaIndexes.h"

#include "TempDatabase.h"

#include <gtest/gtest.h>

using nvtest::DataSetVariant;
using nvtest::TempDatabase;

TEST(SchemaIndexes, AreTheIndexesTheSchemaCreates)
{
    QStringList listed = fnSchemaIndexNames();
    listed.sort();
    for (const DataSetVariant variant : {DataSetVariant::Standard, DataSetVariant::Medical}) {
        SCOPED_TRACE(variant == DataSetVariant::Standard ? "standard" : "medical");
        TempDatabase ds(variant);
        // Those the schema names itself: no constraint's own index.
        const QString created = ds.ScalarText(QStringLiteral(
            "SELECT LIST(N, ',') FROM (SELECT TRIM(I.RDB$INDEX_NAME) AS N FROM RDB$INDICES I "
            "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS C "
            "WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME) ORDER BY 1)"));
        EXPECT_EQ(created.split(QLatin1Char(',')), listed);
    }
}
