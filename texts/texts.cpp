/*
 * Holds the interface's texts in two language columns, English and Chinese, each a TextColumn
 * built once on first use and handed out by reference, together with FillIn, which fills a
 * pattern's placeholders with plain texts, and ColumnFor, which picks a column by language. Every
 * pattern here is rendered by the renderer in message.cpp, so only %1 to %9 are placeholders, and
 * each may appear in any order and any number of times. A field that a MessageOf overload fills
 * must read the placeholders that overload supplies with the same meaning in both columns.
 */
#include "texts/texts.h"

#include "texts/message.h"

namespace texts {

// A function-local static is initialized on the first call, once even when threads call together,
// and lives until the program ends, so the returned reference and the text pointers inside it may
// be kept by any caller.
const TextColumn& English() {
    // Designated initializers must follow the order in which TextColumn declares its members or
    // the code does not compile; a member left out is initialized from its default member
    // initializer or from {}. Placeholders follow what the report code passes: MsgJoinSetDamaged
    // gets the piece, its size and the expected size as %1, %2 and %3, MsgWriteNoSpace gets needed
    // and free bytes, and MsgRecoveryShortBy gets only its count; a pattern without placeholders,
    // such as MsgJoinDone, ignores what is passed.
    static const TextColumn column{
        .MainCaption = "Kerbolo",
        .O1 = "&File",
        .E1 = "&Exit",
        .TabSheet1 = "Split",
        .TabSheet2 = "Join",
        .Label1 = "File to split:",
        .Label2 = "Split Size:",
        .Label3 = "File to join:",
        .Label4 = "Save as:",
        .SpeedButton2Hint = "Start Cutting",
        .SpeedButton1Hint = "Browse...",
        .SpeedButton3Hint = "Browse...",
        .SpeedButton4Hint = "Save as",
        .SpeedButton5Hint = "Start to join",
        .AllFilesFilter = "Any File(*.*)|*.*",
        .FirstPieceFilter = "First Join file(*.3h0)|*.3h0",
        .MsgNoSplitFile = "File name cann't empety!",
        .MsgNoSplitSize = "File size cann't empety!",
        .MsgSplitDone = "Success!",
        .MsgSplitOpenError = "Open file error!",
        .MsgPieceTooLarge = "Too enough for this file,Please reset the file size!",
        .MsgNoJoinFile = "Please Select the file!",
        .MsgJoinFileMissing = "File not exist!",
        .MsgNoOutputFolder = "Please select a folder!",
        .MsgJoinDone = "Success!",
        .Help1 = "&Help",
        .About1 = "&About",
        .Contents1 = "Help &Content",
        .Feedback1 = "Feed&back",
        .HomePage1 = "&Home Page",
        .LangCode = "EN",
        .ProgressSplitting = "Splitting %1",
        .ProgressJoining = "Joining %1",
        .ProgressBytes = "%1 of %2",
        .ProgressSpeed = "%1/s",
        .ProgressTimeLeft = "%1 left",
        .ProgressCancel = "Cancel",
        .ProgressCancelling = "Cancelling...",
        .MsgPieceTooSmall = "The piece size must be at least one byte!",
        .MsgSourceIsPiece = "A piece would overwrite the file to split!",
        .MsgSplitReadError = "Cannot read the file to split!",
        .MsgSplitWriteError = "Cannot write a piece file!",
        .MsgOutputIsPiece = "The output file cannot be one of the pieces!",
        .MsgJoinPieceTooLarge = "A piece is 2 GB or larger and cannot be joined!",
        .MsgJoinOpenError = "Cannot open a piece file!",
        .MsgJoinReadError = "Cannot read a piece file!",
        .MsgJoinWriteError = "Cannot write the output file!",
        .MsgCancelled = "Cancelled.",
        .MsgJoinSetIncomplete =
            "Piece %1 is missing, but later pieces exist: the set is incomplete.",
        .MsgJoinSetDamaged = "Piece %1 has %2 bytes, but %3 were expected: the set is damaged.",
        .MsgStalePieceKept =
            "The pieces were written, but the older piece %1 could not be removed: a join would "
            "append it.",
        .MsgSourceChanged = "%1 changed while it was being split. Split it again.",
        .MsgPieceMismatch = "Piece %1 does not match the record of its set: the set is damaged.",
        .MsgRecordPieceMissing = "Piece %1 is missing: the record lists %2 pieces.",
        .MsgWholeMismatch =
            "The joined file does not match the record of its set: the set is damaged.",
        .MsgRecordUnreadable = "The record %1 cannot be read: the set cannot be checked.",
        .MsgSetMatchesRecord = "The set is complete and matches its record.",
        .MsgNoRecord = "%1 has no record: only the pieces' sizes were checked.",
        .ProgressChecking = "Checking pieces: %1",
        .ProgressRemoving = "Removing the pieces written: %1 of %2",
        .MsgReplaceOutput = "%1 already exists. Replace it?",
        .MsgOutputPartlyOverwritten = "%1 was partly overwritten; the joined file is kept as %2.",
        .MsgEarlierSetAside = "The earlier pieces of %1 were moved aside into the folder %2 beside "
                              "them and cannot be put back now; the next split, join or verify of "
                              "%1 puts them back.",
        .ProgressPlacing = "Putting the pieces in place: %1 of %2",
        .UnitBytes = "bytes",
        .MsgNameNotText =
            "The name %1 holds bytes that are no characters of this system's character set (%2), "
            "so it cannot be used as typed or picked. Drop the file on the window or name it on "
            "the command line.",
        .MsgNameNotInCodeSet =
            "The name %1 has characters that this system's character set (%2) cannot hold.",
        .FolderChooserTitle = "Browse for Folder",
        .FolderChooserNewFolder = "&Make New Folder",
        .FolderChooserNewName = "New Folder",
        .FolderChooserFolder = "&Folder:",
        .MsgOutputFromChangedSet = "%1 was written from a set that changed while it was joined: "
                                   "it does not match the record of its set.",
        .MsgRecordListsMore = "Piece %1 is missing: the record lists more than %2 pieces.",
        .MsgPieceNameTooLong =
            "The name %1 is too long for the file system: the names of its pieces do not fit. "
            "Give the file a shorter name.",
        .MsgFirstPieceMissing =
            "The first piece %1 is missing: a set is joined from its first piece.",
        .AllPiecesFilter = "All pieces (*.3h*)|*.3h*",
        .NumberedVolumesFilter = "Numbered volumes (*.001)|*.001",
        .JoinAnyFileFilter = "All files (*.*)|*.*",
        .MsgForcedWritten = "The output %1 was written from the pieces as they are.",
        .MsgUnfinishedSplitOfUser =
            "An unfinished split of %1 left the folder %2 beside it, which belongs to the user %3; "
            "the earlier pieces it holds may wait for these names, so nothing was written. Once %3 "
            "has split, joined or verified %1 again, split it again.",
        .MsgUnfinishedSplitUnopenable =
            "An unfinished split of %1 left the folder %2 beside it, which cannot be opened now; "
            "the earlier pieces it holds may wait for these names, so nothing was written. Split "
            "it again once the folder can be opened.",
        .MsgSplitUndoneEarlierStands =
            "%1 was a piece of a split of %2 that was interrupted, and went with it: that split "
            "was undone, and the earlier set, from %3, stands again.",
        .MsgSplitUndoneNoneStands =
            "%1 was a piece of a split of %2 that was interrupted, and went with it: that split "
            "was undone, and no set of %2 stands now.",
        .MsgEarlierSetBlocked =
            "The earlier pieces of %1 wait in the folder %2 beside them: %3 holds a file that the "
            "interrupted split did not put there. Move it away, and the next split, join or verify "
            "of %1 puts them back.",
        .MsgSetHeldBySplit =
            "A split of %1 is under way, or was interrupted, and holds the folder %2 "
            "beside it: the set cannot be joined or checked until it has finished.",
        .MsgSetHeldByUsersSplit =
            "An unfinished split of %1 by the user %3 holds the folder %2 beside it: the set "
            "cannot be joined or checked until that user's next split, join or verify of %1 has "
            "finished it.",
        .ProgressWaiting = "Waiting for another Kerbolo action in this folder...",
        .MsgJoinDoneSizesOnly = "Success! %1 has no record: only the pieces' sizes were checked, "
                                "so a missing last piece cannot be seen.",
        .MsgTooManyRecoverySlices =
            "The recovery files of %1 would need more than 32,768 slices: split it into fewer "
            "pieces, or ask for fewer recovery slices. Nothing was written.",
        .MsgRecoveryUnavailable =
            "This build of Kerbolo cannot write or read recovery files. Nothing was written.",
        .MsgRepairDone =
            "Success! %1 missing or damaged pieces were rebuilt from the recovery files.",
        .MsgNothingToRepair = "Nothing to repair: every piece that the recovery files of %1 "
                              "describe is whole.",
        .MsgNoRecoveryFiles = "No recovery files beside %1 describe its set.",
        .MsgRecoveryNotEnough = "%1 pieces are missing or damaged, and the recovery files cannot "
                                "rebuild them: %2 more recovery slices are needed. Nothing was "
                                "written.",
        .MsgRepairReadError = "A piece or a recovery file of %1 could not be read. Nothing was "
                              "written.",
        .MsgRepairWriteError = "A rebuilt piece of %1 could not be written or take its name.",
        .MsgRepairForeignFile = "The recovery files beside %2 would rebuild %1, which is no piece "
                                "of its set: nothing was written.",
        .MsgRecoveryCanRebuild = "%1 pieces of %2 are missing or damaged; the recovery files can "
                                 "rebuild them: kerbolo-cli repair %3",
        .MsgJoinDoneRebuilt = "Success! %1 damaged pieces were rebuilt from the recovery files.",
        .MsgRecoveryShortBy = "The recovery files beside the set cannot rebuild it: %1 more of its "
                              "pieces would have to be whole.",
        .MsgPieceUnlikeRecoveryFiles = "Piece %1 does not match the recovery files beside its "
                                       "set: the set is damaged.",
        .MsgRecoveryFileDamaged = "The recovery file %1 is missing or does not match the record of "
                                  "its set: it is damaged.",
        .MsgWriteNoSpace = "There is not enough space: the pieces need %1 bytes, and %2 bytes "
                           "are free there.",
        .MsgWriteFull = "There is no room for the pieces there: the file system, or the user's "
                        "quota on it, takes no more.",
        .MsgWriteReadOnly = "The folder is on a read-only file system.",
        .MsgWriteNameTooLong = "A name is too long for the file system there.",
        .MsgWriteNoPermission = "You have no permission to write in the folder.",
        .MsgPiecesDoNotFit = "%1 has %2 bytes: it cannot be cut into %3 pieces of one size.",
    };
    // Every call returns this same object.
    return column;
}

// Built like English() with its own static, so each column is made only when first asked for, and
// using one never builds the other.
const TextColumn& Chinese() {
    // The same members in the same order as the English column. A placeholder may move within a
    // sentence but keeps its meaning: MsgRecoveryCanRebuild puts %2 before %1 and still gets the
    // count as %1 and the name as %2, and MsgUnfinishedSplitOfUser uses %1 and %3 twice each. A
    // text that leaves out a placeholder simply does not show that argument.
    static const TextColumn column{
        .MainCaption = "Kerbolo",
        .O1 = "文件(&F)",
        .E1 = "退出(&E)",
        .TabSheet1 = "分割",
        .TabSheet2 = "合并",
        .Label1 = "请你指定要分割的文件:",
        .Label2 = "文件大小:",
        .Label3 = "打开要合并的文件:",
        .Label4 = "输出文件:",
        .SpeedButton2Hint = "开始分割",
        .SpeedButton1Hint = "打开要分割的文件",
        .SpeedButton3Hint = "打开要合并的头文件",
        .SpeedButton4Hint = "选择合并后文件保存的路径",
        .SpeedButton5Hint = "开始合并",
        .AllFilesFilter = "所有文件(*.*)|*.*",
        .FirstPieceFilter = "合并的文件(*.3h0)|*.3h0",
        .MsgNoSplitFile = "要分割的文件不能为空!",
        .MsgNoSplitSize = "必需指定文件大小！",
        .MsgSplitDone = "分割成功!",
        .MsgSplitOpenError = "文件打开有误!",
        .MsgPieceTooLarge = "文件分块太大了,请重新设置!",
        .MsgNoJoinFile = "请选择要合并的文件!",
        .MsgJoinFileMissing = "对不起!要合并的文件不存在!",
        .MsgNoOutputFolder = "你必需指定输出文件夹!",
        .MsgJoinDone = "合并成功!",
        .Help1 = "帮助(&H)",
        .About1 = "关于(&A)",
        .Contents1 = "帮助目录",
        .Feedback1 = "反馈(&B)",
        .HomePage1 = "主页(&H)",
        .LangCode = "CN",
        .ProgressSplitting = "正在分割 %1",
        .ProgressJoining = "正在合并 %1",
        .ProgressBytes = "已完成 %1，共 %2",
        .ProgressSpeed = "速度 %1/秒",
        .ProgressTimeLeft = "剩余时间 %1",
        .ProgressCancel = "取消",
        .ProgressCancelling = "正在取消...",
        .MsgPieceTooSmall = "分块大小至少为一个字节!",
        .MsgSourceIsPiece = "分块文件会覆盖要分割的文件!",
        .MsgSplitReadError = "读取要分割的文件出错!",
        .MsgSplitWriteError = "写入分块文件出错!",
        .MsgOutputIsPiece = "输出文件不能是要合并的文件之一!",
        .MsgJoinPieceTooLarge = "有分块文件达到2GB,无法合并!",
        .MsgJoinOpenError = "无法打开要合并的文件!",
        .MsgJoinReadError = "读取要合并的文件出错!",
        .MsgJoinWriteError = "写入输出文件出错!",
        .MsgCancelled = "已取消。",
        .MsgJoinSetIncomplete = "缺少分块 %1，但其后的分块存在：文件不完整。",
        .MsgJoinSetDamaged = "分块 %1 有 %2 字节，应为 %3 字节：文件已损坏。",
        .MsgStalePieceKept = "分块已写入，但旧分块 %1 无法删除：合并时会被附加。",
        .MsgSourceChanged = "分割时文件 %1 被修改了，请重新分割。",
        .MsgPieceMismatch = "分块 %1 与记录不符：文件已损坏。",
        .MsgRecordPieceMissing = "缺少分块 %1：记录中共有 %2 个分块。",
        .MsgWholeMismatch = "合并后的文件与记录不符：文件已损坏。",
        .MsgRecordUnreadable = "无法读取记录 %1：无法检查文件。",
        .MsgSetMatchesRecord = "文件完整，与记录相符。",
        .MsgNoRecord = "%1 没有记录：只检查了分块的大小。",
        .ProgressChecking = "正在检查分块：%1",
        .ProgressRemoving = "正在删除已写入的分块：%1 / %2",
        .MsgReplaceOutput = "%1 已存在，要替换吗？",
        .MsgOutputPartlyOverwritten = "%1 已被部分覆盖；合并后的文件保存为 %2。",
        .MsgEarlierSetAside =
            "%1 原有的分块已移到旁边的文件夹 %2 中，现在无法放回；下次分割、合并或校验 %1 "
            "时会放回原处。",
        .ProgressPlacing = "正在放置分块：%1 / %2",
        .UnitBytes = "字节",
        .MsgNameNotText =
            "文件名 %1 含有不属于本系统字符集（%2）的字节，不能按输入或选择的方式使用。"
            "请把文件拖到窗口上，或在命令行中指定它。",
        .MsgNameNotInCodeSet = "文件名 %1 含有本系统字符集（%2）无法表示的字符。",
        .FolderChooserTitle = "浏览文件夹",
        .FolderChooserNewFolder = "新建文件夹(&M)",
        .FolderChooserNewName = "新建文件夹",
        .FolderChooserFolder = "文件夹(&F):",
        .MsgOutputFromChangedSet = "合并时分块被修改了：写入 %1 的内容与记录不符。",
        .MsgRecordListsMore = "缺少分块 %1：记录中的分块多于 %2 个。",
        .MsgPieceNameTooLong =
            "文件名 %1 对文件系统来说太长：分块的文件名无法保存。请改用较短的文件名。",
        .MsgFirstPieceMissing = "缺少第一个分块 %1：合并须从第一个分块开始。",
        .AllPiecesFilter = "所有分块(*.3h*)|*.3h*",
        .NumberedVolumesFilter = "编号分卷(*.001)|*.001",
        .JoinAnyFileFilter = "所有文件(*.*)|*.*",
        .MsgForcedWritten = "已按现有分块写出 %1。",
        .MsgUnfinishedSplitOfUser =
            "%1 的一次未完成的分割在旁边留下了文件夹 %2，它属于用户 "
            "%3；其中原有的分块可能还要放回这些名称，"
            "因此没有写入任何内容。请在 %3 再次分割、合并或校验 %1 之后重新分割。",
        .MsgUnfinishedSplitUnopenable = "%1 的一次未完成的分割在旁边留下了文件夹 "
                                        "%2，现在无法打开；其中原有的分块可能还要放回这些名称，"
                                        "因此没有写入任何内容。请在该文件夹可以打开后重新分割。",
        .MsgSplitUndoneEarlierStands =
            "%1 属于一次被中断的 %2 分割，已随之移除：该分割已撤销，原有的分块（从 %3 "
            "开始）已恢复。",
        .MsgSplitUndoneNoneStands =
            "%1 属于一次被中断的 %2 分割，已随之移除：该分割已撤销，现在没有 %2 的分块。",
        .MsgEarlierSetBlocked =
            "%1 原有的分块在旁边的文件夹 %2 中等待：%3 处有一个不是那次中断的分割放置的文件。"
            "把它移走后，下次分割、合并或校验 %1 时会放回原处。",
        .MsgSetHeldBySplit = "%1 的一次分割正在进行或已中断，占用了旁边的文件夹 "
                             "%2：在它完成之前，无法合并或检查这些分块。",
        .MsgSetHeldByUsersSplit =
            "用户 %3 的一次未完成的 %1 分割占用了旁边的文件夹 %2：在该用户下次分割、合并或校验 %1 "
            "完成它之前，无法合并或检查这些分块。",
        .ProgressWaiting = "正在等待此文件夹中的另一个 Kerbolo 操作...",
        .MsgJoinDoneSizesOnly =
            "合并成功! %1 没有记录：只检查了分块的大小，缺少最后一个分块时无法发现。",
        .MsgTooManyRecoverySlices = "%1 的恢复文件需要多于 32,768 个切片：请分成较少的分块，"
                                    "或减少恢复切片。没有写入任何文件。",
        .MsgRecoveryUnavailable = "此版本的 Kerbolo 不能写入或读取恢复文件。没有写入任何文件。",
        .MsgRepairDone = "修复成功! 已从恢复文件重建 %1 个缺少或损坏的分块。",
        .MsgNothingToRepair = "无需修复：%1 的恢复文件所描述的分块都是完整的。",
        .MsgNoRecoveryFiles = "%1 旁边没有描述其分块的恢复文件。",
        .MsgRecoveryNotEnough =
            "%1 个分块缺少或损坏，恢复文件不能重建它们：还需要 %2 个恢复切片。没有写入任何文件。",
        .MsgRepairReadError = "无法读取 %1 的分块或恢复文件。没有写入任何文件。",
        .MsgRepairWriteError = "无法写入 %1 的重建分块，或无法为其命名。",
        .MsgRepairForeignFile =
            "%2 旁边的恢复文件要重建 %1，它不是这组分块中的文件：没有写入任何内容。",
        .MsgRecoveryCanRebuild = "%2 有 %1 个分块缺少或损坏；恢复文件可以重建它们："
                                 "kerbolo-cli repair %3",
        .MsgJoinDoneRebuilt = "合并成功! 已从恢复文件重建 %1 个损坏的分块。",
        .MsgRecoveryShortBy = "旁边的恢复文件不能重建这组分块：还需要另有 %1 个分块完好。",
        .MsgPieceUnlikeRecoveryFiles = "分块 %1 与旁边的恢复文件不符：文件已损坏。",
        .MsgRecoveryFileDamaged = "恢复文件 %1 缺少或与记录不符：它已损坏。",
        .MsgWriteNoSpace = "空间不足：分块需要 %1 字节，那里只有 %2 字节可用。",
        .MsgWriteFull = "那里没有空间存放分块：文件系统或用户在其上的配额已满。",
        .MsgWriteReadOnly = "该文件夹所在的文件系统是只读的。",
        .MsgWriteNameTooLong = "文件名对那里的文件系统来说太长。",
        .MsgWriteNoPermission = "您没有在该文件夹中写入的权限。",
        .MsgPiecesDoNotFit = "%1 有 %2 字节：无法分割成 %3 个同样大小的分块。",
    };
    // Every call returns this same object.
    return column;
}

// Every argument is marked as plain text rather than a name, so the caller's strings come out byte
// for byte through Plain, and the reason stays null, so nothing follows the pattern. Example:
// FillIn(column.ProgressBytes, {"3 MB", "7 MB"}) with the English column gives "3 MB of 7 MB". An
// argument after the ninth can be reached by no placeholder.
std::string FillIn(const char* pattern, std::initializer_list<std::string> arguments) {
    Message message{pattern, {}};
    // The list's order sets the index: the first argument fills %1, the second %2.
    for (const std::string& argument : arguments)
        message.arguments.push_back({argument});
    return Plain(message);
}

// Only Language::Chinese gives the Chinese column; any other value gives the English one.
const TextColumn& ColumnFor(Language language) {
    return language == Language::Chinese ? Chinese() : English();
}

} // namespace texts
