#include "script/ScriptError.h"

#include <Python.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "shell/foundation/Log.h"
#include "shell/foundation/TextHelpers.h"

namespace {

ScriptQuitHandler g_quitHandler = nullptr;

// The errors printed in full lately, each with how often it came again since. A few
// errors taking turns every frame are each printed once and then counted, as one error
// repeating is.
struct RecentError {
    std::string traceback;
    long long repeats = 0;
    unsigned long long lastSeen = 0;
};
constexpr size_t kRecentErrors = 16;
std::vector<RecentError> g_recent;
unsigned long long g_errorClock = 0;

// A short name for an error in the lines that count it: its type and where it was raised
// ("RuntimeError at File "x.py", line 3, in f"), without its message.
std::string Summary(const std::string& traceback) {
    std::string type, place;
    size_t pos = 0;
    while (pos < traceback.size()) {
        size_t end = traceback.find('\n', pos);
        if (end == std::string::npos) end = traceback.size();
        std::string line = traceback.substr(pos, end - pos);
        pos = end + 1;
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        line.erase(0, first);
        if (line.compare(0, 6, "File \"") == 0) {
            place = line;
        } else if (first == 0) {
            type = line.substr(0, line.find(':'));
        }
    }
    return place.empty() ? type : type + " at " + place;
}

// The pending error's traceback as text, the error left pending; "" when it cannot be
// formatted (then it is printed in full).
std::string FormatPendingError() {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    std::string text;
    PyObject* module = PyImport_ImportModule("traceback");
    PyObject* lines = module ? PyObject_CallMethod(module, "format_exception", "OOO", type ? type : Py_None,
                                                   value ? value : Py_None, traceback ? traceback : Py_None)
                             : nullptr;
    PyObject* empty = lines ? PyUnicode_FromString("") : nullptr;
    PyObject* joined = empty ? PyUnicode_Join(empty, lines) : nullptr;
    const char* utf8 = joined ? PyUnicode_AsUTF8(joined) : nullptr;
    if (utf8) text = utf8;
    Py_XDECREF(joined);
    Py_XDECREF(empty);
    Py_XDECREF(lines);
    Py_XDECREF(module);
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    return text;
}

void NoteEndOfRepeats(const RecentError& error) {
    if (error.repeats > 0)
        pf::DebugStream() << "script: the error " << Summary(error.traceback) << " came " << error.repeats
                          << " more times in all";
}

// Counts the error when it came lately (true: it is not printed again); else makes room
// for it among the recent ones.
bool CountedAsRecent(const std::string& text) {
    ++g_errorClock;
    for (RecentError& error : g_recent) {
        if (error.traceback != text) continue;
        error.lastSeen = g_errorClock;
        ++error.repeats;
        // The count is written at 1, 2, 4, 8, ... repeats.
        if ((error.repeats & (error.repeats - 1)) == 0)
            pf::DebugStream() << "script: the same error again (" << error.repeats << " repeats): " << Summary(text);
        return true;
    }
    if (g_recent.size() == kRecentErrors) {
        auto oldest = std::min_element(g_recent.begin(), g_recent.end(),
                                       [](const RecentError& a, const RecentError& b) { return a.lastSeen < b.lastSeen; });
        NoteEndOfRepeats(*oldest);
        g_recent.erase(oldest);
    }
    g_recent.push_back(RecentError{text, 0, g_errorClock});
    return false;
}

// The code of sys.exit(code) as the game passes it on: 0 for None and for 0, the code for
// any other number an int holds, and 1 for every other code: a message, or a number too
// large for an int (which, cut to one, may read 0).
int ExitCode(PyObject* code) {
    if (code == Py_None) return 0;
    if (!PyLong_Check(code)) return 1;
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(code, &overflow);
    if (PyErr_Occurred()) {
        PyErr_Clear();
        return 1;
    }
    if (overflow != 0 || n < INT_MIN || n > INT_MAX) return 1;
    return static_cast<int>(n);
}

// The code as the script gave it, for the log: on one line, and of a line's length.
std::string CodeText(PyObject* code) {
    std::string text = "?";
    if (PyObject* repr = PyObject_Repr(code)) {
        if (const char* utf8 = PyUnicode_AsUTF8(repr)) text = utf8;
        Py_DECREF(repr);
    }
    PyErr_Clear();
    if (text.size() > 1000) {
        size_t cut = 1000;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        text = text.substr(0, cut) + "...";
    }
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

}  // namespace

void SetScriptQuitHandler(ScriptQuitHandler handler) { g_quitHandler = handler; }

void PrintScriptError() {
    if (!PyErr_Occurred()) return;
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        // Not kept in sys.last_traceback: its frames would hold the objects of the failed
        // step (items among them) alive until the next error. Errors raised every frame
        // would fill the disk: a traceback printed lately only counts when it comes again.
        const std::string text = FormatPendingError();
        if (!text.empty() && CountedAsRecent(text)) {
            PyErr_Clear();
            return;
        }
        PyErr_PrintEx(0);
        return;
    }
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // The code as the interpreter reads it when it ends a process: the exception's `code`,
    // or the value itself when no exception was made of it (sys.exit(x) raises x as it
    // is), and an exception whose code cannot be read is a failure.
    PyObject* code = value;
    Py_XINCREF(code);
    if (value && PyExceptionInstance_Check(value)) {
        if (PyObject* read = PyObject_GetAttrString(value, "code")) {
            Py_DECREF(code);
            code = read;
        } else {
            PyErr_Clear();
        }
    }
    const int exitCode = code ? ExitCode(code) : 0;
    const std::string codeText = code ? CodeText(code) : "None";
    Py_XDECREF(code);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    pf::DebugStream() << L"script: SystemExit(" << pf::FromUtf8(codeText) << L"): the game quits after this cycle"
                      << (exitCode != 0 ? L", as failed" : L"");
    if (g_quitHandler) g_quitHandler(exitCode);
}
