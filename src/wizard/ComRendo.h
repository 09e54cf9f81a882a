#pragma once
// The financial-data loader: the base of the income-tax data builder. It holds
// the selection settings of a balance computation and a balance array with its
// sort index, and offers two loaders that fill the array through the balance
// computation's entry points:
//   ReadSisanhyo  - a trial balance followed by the period balances, or the
//                   monthly balances when FTegataSosaiKbn is not 0;
//   ReadKessansyo - the settlement trial balance laid out for the statements,
//                   followed by the period balances.
//
// The entry points are reached through TZaimuBalanceCalls, so the period rules
// of the loaders can be checked without a data set. The default calls are the
// standard-data engines of the balance library; an entry point this build has
// no engine for (monthly balances, medical-edition data) raises an error
// instead of answering with empty figures.
//
// The loader never starts or ends a transaction itself: the engines run in
// the data set's transactions as they specify. Errors of the engines pass to
// the caller unchanged. A period index outside 0..15 raises std::out_of_range.

#include "common/uAccRecord.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The month number (1..12) of a period index 0..15; each settlement slot
// repeats the month before it.
inline constexpr std::array<int32_t, 16> PeriodMonthOfCell = {1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12};

// The balance computation's entry points as the loader calls them.
struct TZaimuBalanceCalls {
    // A trial balance.
    std::function<void(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                       const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn,
                       int32_t YousikiKbn, int32_t Haifu, int32_t JigyoKbn, int32_t ZenkiZeiAtukai)>
        pcSisanhyo_Calcu;
    // The period balances of a trial balance already laid out.
    std::function<void(std::vector<TBALANCE>& Bal, int32_t SyuukeiKbn, int32_t Kikan, int32_t StartNo,
                       int32_t EndNo, int32_t JigyoKbn)>
        pcKikanZandaka_Calcu;
    // The settlement trial balance on the statements layout.
    std::function<void(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, int32_t KessanKind, int32_t ZeiKbn,
                       int32_t JigyoKbn, int32_t ZenkiZeiAtukai)>
        pcKessanSisanhyo_Calcu;
    // The monthly balances.
    std::function<void(std::vector<TBALANCE>& Bal, std::vector<TQSORT>& Sort, const QString& SCODE,
                       const QString& BCODE, int32_t ZeiKbn, int32_t BalanceType, int32_t PaperKbn, int32_t Haifu,
                       int32_t JigyoKbn, int32_t KurikosiKbn, int32_t YousikiKbn, int32_t ZenkiZeiAtukai)>
        pcTukiZandaka_Calcu;
};

// The entry points on the engines of this build, chosen by the kind of the
// open data set when called.
TZaimuBalanceCalls fnZaimuBalanceCalls();

class TZaimuDataLoad {
public:
    TZaimuDataLoad();
    explicit TZaimuDataLoad(TZaimuBalanceCalls calls);
    virtual ~TZaimuDataLoad();
    TZaimuDataLoad(const TZaimuDataLoad&) = delete;
    TZaimuDataLoad& operator=(const TZaimuDataLoad&) = delete;

    void ReadSisanhyo();
    void ReadKessansyo();

    QString FSCODE = QStringLiteral(" ");
    QString FBCODE = QStringLiteral(" ");
    int32_t FStartMNum = 0;
    int32_t FEndMNum = 15;
    int32_t FLastMNum = 15;
    int32_t FBalanceType = 0;
    int32_t FZeiKbn = 0;
    int32_t FDac = 0;
    int32_t FSyuukeiKbn = 0;
    int32_t FPaperKbn = 0;
    int32_t FHaifu = 0;
    int32_t FKikan = 0;
    int32_t FSyotokuSyurui = 0;
    int32_t FTaxKAZEI = 0;
    int32_t FTaxJIGYOU = 0;
    int32_t FTaxKEISAN = 0;
    int32_t FJigyoKbn = 0;
    int32_t FTegataSosaiKbn = 0;
    int32_t FSelEndNum12 = 12;
    int32_t FRecMax = 0;
    std::vector<TQSORT> FBalanceSortRec;
    std::vector<TBALANCE> FBalanceRec;

private:
    // Sizes both arrays afresh and sets FSelEndNum12.
    void openLoad();
    // A last period that is the data set's last one stands for the year end.
    void extendToYearEnd();

    TZaimuBalanceCalls FCalls;
};
