/*
 * Puts the system's task dialog, message box and shell file dialogs behind calls that return the
 * player's answer or the system's error text. Each shell picker is made with CoCreateInstance and
 * given its options, title, filter and start folder, then shown modally on owner. A cancel from
 * Show becomes an empty answer, not an error, and the chosen shell items are turned into
 * file-system paths. Com releases each interface when its scope ends, and failed joins a short
 * phrase naming the step with the HRESULT's text.
 */
#include "tray/windows/system_dialogs.h"

#include <commctrl.h>
#include <fmt/format.h>
#include <shobjidl.h>

#include "platform/windows/wide_text.h"

namespace corvane {

namespace {

// Custom ids handed to the task dialog; they differ from the common buttons' ids such as IDOK (1)
// and IDCANCEL (2).
constexpr int agree_button = 100;
constexpr int cancel_button = 101;

// A COM pointer released when it goes.
template <typename T>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (pointer_) pointer_->Release();
    }
    T* operator->() const { return pointer_; }
    T* get() const { return pointer_; }
    T** out() { return &pointer_; }
    void** out_void() { return reinterpret_cast<void**>(&pointer_); }

private:
    T* pointer_ = nullptr;
};

Error failed(const char* what, HRESULT result) {
    // The HRESULT is passed on as the DWORD code that system_error_text takes.
    return Error{fmt::format("{}: {}", what, platform::system_error_text(static_cast<DWORD>(result)))};
}

// Show returns this HRESULT when the player closes a picker without choosing; the pickers turn it
// into an empty result.
bool cancelled(HRESULT result) { return result == HRESULT_FROM_WIN32(ERROR_CANCELLED); }

HRESULT CALLBACK bring_forward(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR) {
    // A tray program has no window of its own in front: the box must come forward by itself.
    if (notification == TDN_CREATED) SetForegroundWindow(dialog);
    return S_OK;
}

// Information falls out of the switch to the information icon, the one returned for any level not
// matched.
PCWSTR task_icon(BoxText::Level level) {
    switch (level) {
        case BoxText::Level::Warning:
            return TD_WARNING_ICON;
        case BoxText::Level::Error:
            return TD_ERROR_ICON;
        case BoxText::Level::Information:
            break;
    }
    return TD_INFORMATION_ICON;
}

Result<std::filesystem::path> item_path(IShellItem* item) {
    PWSTR name = nullptr;
    // SIGDN_FILESYSPATH fails for items with no file-system path; the string it returns is the
    // caller's to free with CoTaskMemFree.
    const HRESULT result = item->GetDisplayName(SIGDN_FILESYSPATH, &name);
    if (FAILED(result)) return fail(failed("the chosen item has no path", result));
    std::filesystem::path path(name);
    CoTaskMemFree(name);
    return path;
}

// Where a file dialog opens: the folder given, when the shell knows it.
void start_in(IFileDialog* dialog, const std::optional<std::filesystem::path>& start) {
    if (!start) return;
    Com<IShellItem> folder;
    // A folder the shell can't parse is passed over without an error, and the dialog opens where
    // it would by itself.
    if (SUCCEEDED(SHCreateItemFromParsingName(start->wstring().c_str(), nullptr, IID_IShellItem, folder.out_void()))) {
        dialog->SetFolder(folder.get());
    }
}

std::wstring patterns_of(const std::vector<std::string>& extensions) {
    std::wstring patterns;
    for (const auto& extension : extensions) {
        // {"txt", "log"} gives L"*.txt;*.log", the semicolon-separated form COMDLG_FILTERSPEC
        // takes; an empty list gives an empty pattern.
        if (!patterns.empty()) patterns += L';';
        patterns += L"*." + platform::wide_text(extension);
    }
    return patterns;
}

}  // namespace

Result<bool> task_dialog(HWND owner, const std::string& title, const BoxText& text,
                         const std::optional<TrayFace::Buttons>& buttons) {
    const std::wstring wide_title = platform::wide_text(title);
    const std::wstring content = platform::wide_text(text.text);
    // The buttons' strings must outlive TaskDialogIndirect, so they live at function scope and not
    // inside the if.
    std::wstring agree;
    std::wstring cancel;
    TASKDIALOG_BUTTON choices[2]{};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    // The owner is hidden: the box is centred on the screen, as it is without the flag that places it by its owner.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = wide_title.c_str();
    config.pszMainIcon = task_icon(text.level);
    config.pszContent = content.c_str();
    config.pfCallback = bring_forward;
    if (buttons) {
        agree = platform::wide_text(buttons->agree);
        cancel = platform::wide_text(buttons->cancel);
        choices[0] = {agree_button, agree.c_str()};
        choices[1] = {cancel_button, cancel.c_str()};
        config.pButtons = choices;
        config.cButtons = 2;
        // Enter presses the agree button.
        config.nDefaultButton = agree_button;
    } else {
        config.dwCommonButtons = TDCBF_OK_BUTTON;
    }
    int pressed = 0;
    const HRESULT result = TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
    if (FAILED(result)) return fail(failed("the box couldn't be shown", result));
    // True only for a two-button box whose agree button was pressed; an OK-only box, Esc, close or
    // the cancel button all give false.
    return buttons && pressed == agree_button;
}

void start_box(const BoxText& text) {
    const UINT icon = text.level == BoxText::Level::Error     ? MB_ICONERROR
                      : text.level == BoxText::Level::Warning ? MB_ICONWARNING
                                                              : MB_ICONINFORMATION;
    // With no owner window, MB_SETFOREGROUND brings the box in front; the title is fixed since
    // there is no caller's title here.
    MessageBoxW(nullptr, platform::wide_text(text.text).c_str(), L"Corvane", MB_OK | icon | MB_SETFOREGROUND);
}

Result<std::optional<std::filesystem::path>> folder_dialog(HWND owner, const std::string& title,
                                                           const std::optional<std::filesystem::path>& start) {
    Com<IFileOpenDialog> dialog;
    HRESULT result =
        CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, dialog.out_void());
    if (FAILED(result)) return fail(failed("the folder picker couldn't be made", result));
    FILEOPENDIALOGOPTIONS options = 0;
    // The dialog's own options are read first so that its defaults stay and only these flags are
    // added; FOS_FORCEFILESYSTEM keeps choices to items item_path can turn into paths.
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(platform::wide_text(title).c_str());
    start_in(dialog.get(), start);
    result = dialog->Show(owner);
    // A cancelled pick is an empty optional, not an error.
    if (cancelled(result)) return std::optional<std::filesystem::path>();
    if (FAILED(result)) return fail(failed("the folder picker couldn't be shown", result));
    Com<IShellItem> chosen;
    result = dialog->GetResult(chosen.out());
    if (FAILED(result)) return fail(failed("the folder picker gave nothing", result));
    auto path = item_path(chosen.get());
    if (!path) return fail(path.error());
    return std::optional<std::filesystem::path>(std::move(*path));
}

Result<std::vector<std::filesystem::path>> files_dialog(HWND owner, const std::string& title,
                                                        const std::string& filter_name,
                                                        const std::vector<std::string>& extensions,
                                                        const std::optional<std::filesystem::path>& start) {
    Com<IFileOpenDialog> dialog;
    HRESULT result =
        CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, dialog.out_void());
    if (FAILED(result)) return fail(failed("the file picker couldn't be made", result));
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // FOS_ALLOWMULTISELECT is why the results are read with GetResults as an array further on.
    dialog->SetOptions(options | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST);
    dialog->SetTitle(platform::wide_text(title).c_str());
    const std::wstring name = platform::wide_text(filter_name);
    const std::wstring patterns = patterns_of(extensions);
    const COMDLG_FILTERSPEC filter{name.c_str(), patterns.c_str()};
    dialog->SetFileTypes(1, &filter);
    start_in(dialog.get(), start);
    result = dialog->Show(owner);
    std::vector<std::filesystem::path> paths;
    // Cancelling gives an empty list, the same answer as a pick of no files.
    if (cancelled(result)) return paths;
    if (FAILED(result)) return fail(failed("the file picker couldn't be shown", result));
    Com<IShellItemArray> chosen;
    result = dialog->GetResults(chosen.out());
    if (FAILED(result)) return fail(failed("the file picker gave nothing", result));
    DWORD count = 0;
    // If GetCount fails, count stays 0 and the empty list is returned.
    chosen->GetCount(&count);
    for (DWORD at = 0; at < count; ++at) {
        Com<IShellItem> item;
        // An item that can't be fetched is skipped, but one without a path fails the whole call.
        if (FAILED(chosen->GetItemAt(at, item.out()))) continue;
        auto path = item_path(item.get());
        if (!path) return fail(path.error());
        paths.push_back(std::move(*path));
    }
    return paths;
}

Result<std::optional<std::filesystem::path>> save_dialog(HWND owner, const std::string& title,
                                                         const std::string& proposed, const std::string& filter_name,
                                                         const std::string& extension,
                                                         const std::optional<std::filesystem::path>& start) {
    Com<IFileSaveDialog> dialog;
    HRESULT result =
        CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog, dialog.out_void());
    if (FAILED(result)) return fail(failed("the save dialog couldn't be made", result));
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // FOS_OVERWRITEPROMPT has the dialog ask the player before an existing file is chosen, so the
    // caller may write over the returned path.
    dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(platform::wide_text(title).c_str());
    const std::wstring name = platform::wide_text(filter_name);
    // The one extension becomes the only filter: "zip" gives L"*.zip".
    const std::wstring patterns = patterns_of({extension});
    const COMDLG_FILTERSPEC filter{name.c_str(), patterns.c_str()};
    dialog->SetFileTypes(1, &filter);
    // The default extension goes without a dot and is added to a typed name that has none:
    // "report" with "zip" becomes report.zip.
    dialog->SetDefaultExtension(platform::wide_text(extension).c_str());
    // proposed is the name the box opens with, which the player may change.
    dialog->SetFileName(platform::wide_text(proposed).c_str());
    start_in(dialog.get(), start);
    result = dialog->Show(owner);
    if (cancelled(result)) return std::optional<std::filesystem::path>();
    if (FAILED(result)) return fail(failed("the save dialog couldn't be shown", result));
    Com<IShellItem> chosen;
    result = dialog->GetResult(chosen.out());
    if (FAILED(result)) return fail(failed("the save dialog gave nothing", result));
    auto path = item_path(chosen.get());
    if (!path) return fail(path.error());
    return std::optional<std::filesystem::path>(std::move(*path));
}

}  // namespace corvane
