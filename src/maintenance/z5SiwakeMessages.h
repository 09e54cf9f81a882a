#pragma once
// Texts of the journal text exchange that the user reads (import log reasons,
// validation messages, refusals). Kept in one place so the wording stays
// byte for byte the same wherever a text is shown or logged.

#include <QString>

namespace SiwakeMsg {

inline const QString FileRefFailed = QStringLiteral("ファイルの参照に失敗しました。");
inline const QString TooManyFields = QStringLiteral("セパレーター(タブ)で区切られた項目(ﾌｨｰﾙﾄﾞ)が多いです。");
inline const QString TooFewFields = QStringLiteral("セパレーター(タブ)で区切られた項目(ﾌｨｰﾙﾄﾞ)が足りません。");
inline const QString OtherBranch = QStringLiteral("処理中の本・支店以外の仕訳です。");
inline const QString UnknownBranch =
    QStringLiteral("本・支店コードが登録されていない または オペレータ権限外の本・支店の仕訳です。");
inline const QString IBException = QStringLiteral("[IB例外] ");
inline const QString Exception = QStringLiteral("[例外] ");
inline const QString ImportProgress = QStringLiteral("件をｲﾝﾎﾟｰﾄ中です…");
inline const QString ExportProgress = QStringLiteral("件をｴｸｽﾎﾟｰﾄ中です…");
// Before an import, while the traces of a run that was cut off are cleared.
inline const QString ClearingCutOffRun = QStringLiteral("中断された処理の跡をデータから片付けています…");
inline const QString InUse = QStringLiteral(" は使用中です。");
inline const QString DiskFull =
    QStringLiteral("%1 を書き込めません。ディスクの空き容量が不足しています。\r不要なファイルを削除するか、別の場所を指定してください。");
inline const QString CreateFailed = QStringLiteral("%1 を作成できませんでした。\r%2");
inline const QString InUseHint =
    QStringLiteral("他のアプリケーションでファイルを開いている場合は、該当のアプリケーションを閉じてください。");

// Refusals and outcomes of this system's own (no line of the file was written).
inline const QString WrongEncoding = QStringLiteral(
    "ファイルの文字コードを判別できません。\rUTF-8 または Shift_JIS で保存された仕訳ファイルを指定してください。");
inline const QString ImportRolledBack = QStringLiteral(
    "取り込めない仕訳があったため、仕訳は１件も取り込まれていません。\r内容を確認して、もう一度取り込んでください。");
// The import log's name in the file's folder is a link leading out of it.
inline const QString LogOutside = QStringLiteral(
    "取込ログファイル %1 がフォルダの外を指しているため、ログを書き込めません。仕訳は１件も取り込まれていません。");
inline const QString ImportCancelled = QStringLiteral("仕訳の取り込みを中止しました。仕訳は１件も取り込まれていません。");
inline const QString ExportCancelled = QStringLiteral("仕訳の書き出しを中止しました。");
inline const QString AmountFraction = QStringLiteral("金額の設定が不正です。（１円未満の端数があります）");
inline const QString TaxFraction = QStringLiteral("税額の設定が不正です。（１円未満の端数があります）");
inline const QString OtherBranchSkipped = QStringLiteral("処理中の本・支店以外の仕訳%1件は取り込んでいません。");
inline const QString MarkFailed = QStringLiteral(
    "仕訳は取り込みましたが、ファイルに取り込み済みの印（.Lock）を書き込めませんでした。\r"
    "同じファイルをもう一度取り込まないでください。");
// A file whose entries the data set already holds (its lock line was lost, a
// run killed between its commit and the mark, say): refused, and marked now.
inline const QString ImportedBefore = QStringLiteral(
    "このファイルの仕訳は %1 に取り込み済みです。同じ仕訳が二重にならないよう、取り込みを中止しました。");
// The same, for a file whose entries the data set names: how many are still in the books.
inline const QString ImportedBeforeRemaining = QStringLiteral(
    "このファイルの仕訳は %1 に取り込み済みで、そのうち %2 件が削除されずに残っています。"
    "同じ仕訳が二重にならないよう、取り込みを中止しました。");
inline const QString ImportedBeforeMarked =
    QStringLiteral("ファイルに取り込み済みの印（.Lock）を書き込みました。");
inline const QString TaxNotBelowAmount = QStringLiteral("税額の設定が不正です。（金額以上の税額）");
inline const QString ImportEmpty = QStringLiteral("ファイルに仕訳の行がありません。仕訳は１件も取り込まれていません。");
inline const QString TaxNotNumber = QStringLiteral("税額の設定が不正です。（数値以外）");
inline const QString TaxNegative = QStringLiteral("税額にマイナス値が設定されました。");
inline const QString TaxTooLarge = QStringLiteral("税額の設定が不正です。（桁数オーバー）");
inline const QString AmountNotNumber = QStringLiteral("金額の設定が不正です。（数値以外）");
// A code or switch of the figures (%1: its column's title).
inline const QString CodeNotNumber = QStringLiteral("%1の設定が不正です。（数値以外）");
inline const QString ImportLockConflict = QStringLiteral(
    "他のユーザーが同じデータに仕訳を書き込み中のため、仕訳を取り込めませんでした。仕訳は１件も取り込まれていません。\r"
    "しばらくしてから、もう一度取り込んでください。");
inline const QString LockConflict =
    QStringLiteral("他の端末が同じ仕訳を更新中のため、書き込めませんでした。しばらくしてから、もう一度実行してください。");

// Captions and outcomes shown by the import and export commands.
inline const QString ImportCaption = QStringLiteral("仕訳をインポートしています");
inline const QString ExportCaption = QStringLiteral("仕訳をエクスポートしています");
inline const QString ImportNothingWritten = QStringLiteral("仕訳は１件も取り込まれていません。");
inline const QString ImportLocked = QStringLiteral("このファイルは既に取り込まれています。");
inline const QString ImportOtherDataSet = QStringLiteral("このファイルは選択中のデータの仕訳ファイルではありません。");
inline const QString ExportFailed =
    QStringLiteral("仕訳の書き出しに失敗しました。ファイルは書き出し前のままです。");

} // namespace SiwakeMsg
