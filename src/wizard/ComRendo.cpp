/*
 * Connects the balance loader to the balance engines and applies the period rules around them.
 * Each loader first resets both arrays, then moves the last period where needed, and passes the
 * arrays by reference through the call table for the engines to fill. The selection fields are
 * both input and output: a load may change the start and end periods, so a caller that reuses the
 * object must set them again.
 */
#include "wizard/ComRendo.h"

#include "balance/core/uAccBalance.h"
#include "balance/uAccSisanhyou.h"
#include "balance/uAccTlSisanhyou.h"
#include "balance/uAccTukiSisanhyou.h"

#include <stdexcept>
#include <utility>

namespace {

// Evaluated inside each call, not when the table is built, so a loader created earlier still
// follows the data set open at the time of the call.
bool isMedicalData() { return AccInf.ZaimuDataType == nvztTolvane; }

} // namespace

TZaimuBalanceCalls fnZaimuBalanceCalls()
{
    TZaimuBalanceCalls c;
    // The engines differ in their last argument: the medical one takes JigyoKbn, the standard one
    // ZenkiZeiAtukai, and the other value is dropped.
    c.pcSisanhyo_Calcu = [](std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                            const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn,
                            int32_t YousikiKbn, int32_t Haifu, int32_t JigyoKbn, int32_t ZenkiZeiAtukai) {
        if (isMedicalData())
            pcTlSisanhyo_Read(Bal, Sort, SCODE, BCODE, ZeiKbn, BalanceType, PaperKbn, YousikiKbn, Haifu, JigyoKbn);
        else
            pcSisanhyo_Read(Bal, Sort, SCODE, BCODE, ZeiKbn, BalanceType, PaperKbn, YousikiKbn, Haifu, ZenkiZeiAtukai);
    };
    c.pcKikanZandaka_Calcu = [](std::vector<TBALANCE>& Bal, int32_t SyuukeiKbn, int32_t Kikan, int32_t StartNo,
                                int32_t EndNo, int32_t JigyoKbn) {
        if (isMedicalData())
            pcTlBalanceSheet_Calcu(Bal, SyuukeiKbn, Kikan, StartNo, EndNo, JigyoKbn);
        else
            pcBalanceSheet_Calcu(Bal, SyuukeiKbn, Kikan, StartNo, EndNo);
    };
    c.pcKessanSisanhyo_Calcu = [](std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, int32_t KessanKind,
                                  int32_t ZeiKbn, int32_t JigyoKbn, int32_t ZenkiZeiAtukai) {
        if (isMedicalData()) {
            // The facility comparison of the whole corporation.
            pcTlSisanhyo_Read(Bal, Sort, QString(), QString(), ZeiKbn, 0, 3, 1, 0, JigyoKbn);
            return;
        }
        // The statements layout (paper 4), balance type = kind x 10, no allocation.
        pcSisanhyo_Read(Bal, Sort, QStringLiteral("dummy"), QStringLiteral("dummy"), ZeiKbn, KessanKind * 10, 4, 1, 0,
                        ZenkiZeiAtukai);
    };
    // KurikosiKbn reaches only the standard engine; JigyoKbn, YousikiKbn and ZenkiZeiAtukai reach
    // only the medical one. The trailing parameters are all int32_t, so the compiler won't notice
    // a swapped pair.
    c.pcTukiZandaka_Calcu = [](std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                               const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn,
                               int32_t Haifu, int32_t JigyoKbn, int32_t KurikosiKbn, int32_t YousikiKbn,
                               int32_t ZenkiZeiAtukai) {
        if (isMedicalData()) {
            pcTlTukiBalanceSheet_Calcu(Bal, Sort, SCODE, BCODE, ZeiKbn, BalanceType, PaperKbn, Haifu, JigyoKbn,
                                       YousikiKbn, ZenkiZeiAtukai);
            return;
        }
        pcTukiBalanceSheet_Calcu(Bal, Sort, SCODE, BCODE, ZeiKbn, BalanceType, PaperKbn, Haifu, KurikosiKbn);
    };
    return c;
}

TZaimuDataLoad::TZaimuDataLoad() : TZaimuDataLoad(fnZaimuBalanceCalls()) {}

TZaimuDataLoad::TZaimuDataLoad(TZaimuBalanceCalls calls) : FCalls(std::move(calls)) {}

TZaimuDataLoad::~TZaimuDataLoad() = default;

void TZaimuDataLoad::openLoad()
{
    FRecMax = fnBalanceRecMax();
    FBalanceRec.assign(static_cast<size_t>(FRecMax), TBALANCE{});
    FBalanceSortRec.assign(static_cast<size_t>(FRecMax), TQSORT{});
    for (int32_t i = 0; i < FRecMax; ++i)
        FBalanceSortRec[static_cast<size_t>(i)].Clear(i);
    // Must be done before extendToYearEnd overwrites FEndMNum. With FEndMNum and FLastMNum both 9,
    // cell 9 gives month 8 and the step back to cell 8 gives 7; after the extension to 15 it would
    // give 12.
    FSelEndNum12 = PeriodMonthOfCell.at(static_cast<size_t>(FEndMNum));
    if (FLastMNum != 15 && FEndMNum == FLastMNum)
        FSelEndNum12 = PeriodMonthOfCell.at(static_cast<size_t>(FEndMNum - 1));
}

void TZaimuDataLoad::extendToYearEnd()
{
    if (FLastMNum != 15 && FEndMNum == FLastMNum)
        FEndMNum = 15;
}

void TZaimuDataLoad::ReadSisanhyo()
{
    openLoad();
    if (FTegataSosaiKbn == 0) {
        FCalls.pcSisanhyo_Calcu(FBalanceRec, FBalanceSortRec, FSCODE, FBCODE, FZeiKbn, FBalanceType, FPaperKbn, 2,
                                FHaifu, FJigyoKbn, 0);
        extendToYearEnd();
        // The period fields count from 0 and the engine from 1, so 0..15 is passed as 1..16. The
        // trial balance has to come first, because this call works on the rows it laid out.
        FCalls.pcKikanZandaka_Calcu(FBalanceRec, FSyuukeiKbn, 0, FStartMNum + 1, FEndMNum + 1, FJigyoKbn);
    } else {
        extendToYearEnd();
        FCalls.pcTukiZandaka_Calcu(FBalanceRec, FBalanceSortRec, FSCODE, FBCODE, FZeiKbn, FBalanceType, FPaperKbn,
                                   FHaifu, FJigyoKbn, 1, 2, 0);
    }
}

void TZaimuDataLoad::ReadKessansyo()
{
    openLoad();
    FKikan = 7;
    if (AccInf.KAISINO > 1)
        FStartMNum = 0;
    extendToYearEnd();
    // Tested after the extension, so a last period equal to FLastMNum has already become 15 and is
    // kept. With FEndMNum 5 and FLastMNum 15 the range becomes 0..7, passed as 1 and 8.
    if (FEndMNum < 15) {
        FStartMNum = 0;
        FEndMNum = 7;
    }
    FCalls.pcKessanSisanhyo_Calcu(FBalanceRec, FBalanceSortRec, 1, FZeiKbn, FJigyoKbn, 0);
    FCalls.pcKikanZandaka_Calcu(FBalanceRec, 0, FKikan, FStartMNum + 1, FEndMNum + 1, FJigyoKbn);
}
