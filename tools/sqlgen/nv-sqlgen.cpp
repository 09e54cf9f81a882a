// nv-sqlgen: expands the SQL scripts of sql/ into the folder the database
// creation reads (build/sql).
//
//   nv-sqlgen <source sql folder> <output sql folder>
//
// Every *.sql file is written to the same relative path below the output
// folder with its directives expanded; *.sqlm files are macro libraries that
// scripts include and are not written themselves. A script without directives
// comes out byte for byte as it went in.
//
// Line directives (a line whose first non-blank text is "--#"):
//   --#include FILE          the macros of FILE (relative to the including
//                            file's folder, else to the source folder)
//   --#define NAME(A, B) TEXT   a one-line macro
//   --#define NAME(A, B)        a macro whose body is the lines up to --#end
//   --#for V in VALUES [; SEP]  repeats the lines up to --#end once per value;
//                            SEP, when given, ends every repetition but the last
//   --#end
// VALUES is a range "1..16" (a start written with a leading zero pads every
// value to its width: "01..16"), or words separated by blanks; "V1,V2 in
// a,b c,d" takes the words as tuples.
//
// In the text (not in a "--" comment and not in a '...' literal; in a "..."
// name only ${V}):
//   ${V}, ${V+1}, ${V-1}, ${V:2}   a loop variable or macro parameter, with an
//                            offset and a zero-padded width for numbers
//   @NAME or @NAME(arg, ...)  a macro; arguments are split at commas outside
//                            brackets and literals, then trimmed
//   @for(V, VALUES, "SEP", TEXT)  TEXT once per value, joined by SEP
// The text a macro or loop produces is expanded again. A macro body that
// spans lines continues at the indentation of the line that called it; it
// holds no line directives (a loop inside it is an @for). A "..." name is
// copied as it stands but for its ${V}: a "--", a quote or an @ in it is part
// of the name (a '...' literal is copied untouched).
//
// Line maps: a script whose lines do not come out one for one (a loop, a
// macro body of several lines, a directive) gets "<script>.sql.linemap"
// beside it, one line per line of the expanded script holding the number of
// the source line it came from (for a macro's text, the line that called it).
// The database creation reads it to name the source line of a failing
// statement. Errors of the expander itself name the source file and line; an
// include that closes a cycle (a library including itself, or one that is
// being read already) is one of them.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Macro {
    std::vector<std::string> params;
    std::string body; // lines joined by '\n'
};

using Vars = std::map<std::string, std::string>;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool isIdent(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::vector<std::string> splitWords(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep || (sep == ' ' && c == '\t')) {
            if (!trim(cur).empty() || sep != ' ')
                out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!trim(cur).empty() || (sep != ' ' && !out.empty()))
        out.push_back(trim(cur));
    return out;
}

// The values of a loop: a list of tuples, one value per loop variable.
std::vector<std::vector<std::string>> loopValues(const std::vector<std::string>& vars, const std::string& spec)
{
    std::vector<std::vector<std::string>> out;
    const std::string s = trim(spec);
    const auto dots = s.find("..");
    if (vars.size() == 1 && dots != std::string::npos && s.find(' ') == std::string::npos) {
        const std::string a = s.substr(0, dots), b = s.substr(dots + 2);
        const int from = std::stoi(a), to = std::stoi(b);
        const std::size_t width = (a.size() > 1 && a[0] == '0') ? a.size() : 0;
        for (int v = from; from <= to ? v <= to : v >= to; v += from <= to ? 1 : -1) {
            std::string t = std::to_string(v);
            while (t.size() < width)
                t.insert(t.begin(), '0');
            out.push_back({t});
        }
        return out;
    }
    for (const std::string& word : splitWords(s, ' ')) {
        std::vector<std::string> tuple = vars.size() == 1 ? std::vector<std::string>{word} : splitWords(word, ',');
        if (tuple.size() != vars.size())
            throw Failure("loop value \"" + word + "\" does not give one value per variable");
        out.push_back(tuple);
    }
    return out;
}

// Splits "a, b(c, d), 'e,f'" at the top-level commas.
std::vector<std::string> splitArgs(const std::string& s, std::size_t maxParts)
{
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            cur += c;
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0 && out.size() + 1 < maxParts) {
            out.push_back(trim(cur));
            cur.clear();
            continue;
        }
        cur += c;
    }
    out.push_back(trim(cur));
    return out;
}

class Expander {
public:
    explicit Expander(fs::path root) : m_root(std::move(root)) {}

    // Expands one script (or, when definitionsOnly, reads a library's macros).
    std::string file(const fs::path& path, bool definitionsOnly)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw Failure("cannot read " + path.string());
        std::stringstream all;
        all << in.rdbuf();
        const std::string content = all.str();
        std::vector<std::string> lines;
        std::string line;
        std::istringstream split(content);
        while (std::getline(split, line))
            lines.push_back(line);
        const std::string saved = m_where;
        std::string out;
        std::size_t i = 0;
        m_open.push_back(fs::weakly_canonical(path));
        block(path, lines, i, {}, definitionsOnly, out, false);
        m_open.pop_back();
        m_where = saved;
        // A script that ends without a line break keeps it that way.
        if (!content.empty() && content.back() != '\n' && !out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

private:
    // Processes lines from i up to the end or, when inLoop, to the matching --#end.
    void block(const fs::path& path, const std::vector<std::string>& lines, std::size_t& i, const Vars& vars,
               bool definitionsOnly, std::string& out, bool nested)
    {
        while (i < lines.size()) {
            const std::string& raw = lines[i];
            m_where = path.filename().string() + ":" + std::to_string(i + 1);
            const std::string t = trim(raw);
            ++i;
            if (t.rfind("--#", 0) != 0) {
                if (!definitionsOnly) {
                    const std::string produced = text(raw, vars, 0) + "\n";
                    for (char c : produced)
                        if (c == '\n')
                            m_lines.push_back(static_cast<int>(i));
                    out += produced;
                }
                continue;
            }
            const std::string d = t.substr(3);
            if (d == "end") {
                if (!nested)
                    throw Failure("--#end without a block");
                return;
            }
            if (d.rfind("include ", 0) == 0) {
                const std::string name = trim(d.substr(8));
                fs::path p = path.parent_path() / name;
                if (!fs::exists(p))
                    p = m_root / name;
                // A library that is being read already (itself, or one that
                // includes the file being read) would be read without end.
                const fs::path target = fs::weakly_canonical(p);
                for (std::size_t k = 0; k < m_open.size(); ++k) {
                    if (m_open[k] != target)
                        continue;
                    std::string chain;
                    for (std::size_t j = k; j < m_open.size(); ++j)
                        chain += m_open[j].filename().string() + " -> ";
                    throw Failure("the include of " + name + " closes a cycle (" + chain + target.filename().string() + ")");
                }
                file(p, true);
            } else if (d.rfind("define ", 0) == 0) {
                define(path, lines, i, trim(d.substr(7)));
            } else if (d.rfind("for ", 0) == 0) {
                loop(path, lines, i, vars, definitionsOnly, out, d.substr(4));
            } else {
                throw Failure("unknown directive \"" + t + "\"");
            }
        }
        if (nested)
            throw Failure("a --#for or --#define block is not closed by --#end");
    }

    void define(const fs::path& path, const std::vector<std::string>& lines, std::size_t& i, const std::string& spec)
    {
        std::size_t n = 0;
        while (n < spec.size() && isIdent(spec[n]))
            ++n;
        const std::string name = spec.substr(0, n);
        if (name.empty())
            throw Failure("a macro needs a name");
        Macro m;
        std::string rest = spec.substr(n);
        if (!rest.empty() && rest[0] == '(') {
            const auto close = rest.find(')');
            if (close == std::string::npos)
                throw Failure("the parameters of " + name + " are not closed");
            for (const std::string& p : splitWords(rest.substr(1, close - 1), ','))
                if (!p.empty())
                    m.params.push_back(p);
            rest = rest.substr(close + 1);
        }
        rest = trim(rest);
        if (!rest.empty()) {
            m.body = rest;
        } else {
            std::vector<std::string> body;
            for (;;) {
                if (i >= lines.size())
                    throw Failure("the macro " + name + " is not closed by --#end");
                const std::string& l = lines[i++];
                if (trim(l) == "--#end")
                    break;
                body.push_back(l);
            }
            // The body's common indentation is dropped; the call supplies its own.
            std::size_t indent = std::string::npos;
            for (const std::string& l : body)
                if (!trim(l).empty())
                    indent = std::min(indent, l.find_first_not_of(" \t"));
            for (std::size_t k = 0; k < body.size(); ++k) {
                if (k)
                    m.body += '\n';
                m.body += body[k].size() >= indent && indent != std::string::npos ? body[k].substr(indent) : trim(body[k]);
            }
        }
        (void)path;
        // A second definition would silently change what the first one's callers get.
        if (!m_macros.emplace(name, m).second)
            throw Failure("the macro " + name + " is defined twice");
    }

    void loop(const fs::path& path, const std::vector<std::string>& lines, std::size_t& i, const Vars& vars,
              bool definitionsOnly, std::string& out, const std::string& spec)
    {
        std::string head = spec, sep;
        const auto semi = spec.find(';');
        if (semi != std::string::npos) {
            head = spec.substr(0, semi);
            sep = trim(spec.substr(semi + 1));
        }
        const auto in = head.find(" in ");
        if (in == std::string::npos)
            throw Failure("--#for needs \"VAR in VALUES\"");
        const std::vector<std::string> names = splitWords(trim(head.substr(0, in)), ',');
        const auto values = loopValues(names, substituteVars(head.substr(in + 4), vars));
        const std::size_t start = i;
        std::size_t end = start;
        if (values.empty()) {
            std::string skipped;
            block(path, lines, end, vars, true, skipped, true);
        }
        for (std::size_t v = 0; v < values.size(); ++v) {
            Vars inner = vars;
            for (std::size_t k = 0; k < names.size(); ++k)
                inner[names[k]] = values[v][k];
            std::string piece;
            end = start;
            block(path, lines, end, inner, definitionsOnly, piece, true);
            if (!sep.empty() && v + 1 < values.size() && !piece.empty() && piece.back() == '\n') {
                piece.pop_back();
                piece += sep + "\n";
            }
            out += piece;
        }
        i = end;
    }

    static std::string varValue(const std::string& expr, const Vars& vars)
    {
        std::size_t n = 0;
        while (n < expr.size() && isIdent(expr[n]))
            ++n;
        const std::string name = expr.substr(0, n);
        const auto it = vars.find(name);
        if (it == vars.end())
            throw Failure("unknown variable ${" + expr + "}");
        std::string rest = expr.substr(n);
        if (rest.empty())
            return it->second;
        long value = std::stol(it->second);
        std::size_t width = 0;
        if (rest[0] == '+' || rest[0] == '-') {
            std::size_t used = 0;
            const long off = std::stol(rest.substr(1), &used);
            value += rest[0] == '+' ? off : -off;
            rest = rest.substr(1 + used);
        }
        if (!rest.empty() && rest[0] == ':') {
            width = std::stoul(rest.substr(1));
            rest.clear();
        }
        if (!rest.empty())
            throw Failure("cannot read ${" + expr + "}");
        std::string s = std::to_string(value);
        while (s.size() < width)
            s.insert(s.begin(), '0');
        return s;
    }

    static std::string substituteVars(const std::string& s, const Vars& vars)
    {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '{') {
                const auto close = s.find('}', i);
                if (close == std::string::npos)
                    throw Failure("${ is not closed");
                out += varValue(s.substr(i + 2, close - i - 2), vars);
                i = close;
            } else {
                out += s[i];
            }
        }
        return out;
    }

    // Expands the text of one line (or of a macro body, which may hold line breaks).
    std::string text(const std::string& s, const Vars& vars, int depth)
    {
        if (depth > 50)
            throw Failure("macros expand into themselves");
        std::string out;
        char quote = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            if (quote) {
                // A loop variable may build a quoted name ("KAR${P}"); a literal is never touched.
                if (quote == '"' && c == '$' && i + 1 < s.size() && s[i + 1] == '{') {
                    const auto close = s.find('}', i);
                    if (close == std::string::npos)
                        throw Failure("${ is not closed");
                    out += varValue(s.substr(i + 2, close - i - 2), vars);
                    i = close;
                    continue;
                }
                out += c;
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '\'' || c == '"') {
                quote = c;
                out += c;
                continue;
            }
            if (c == '\n') {
                out += c;
                continue;
            }
            if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
                // A comment runs to the end of its line untouched.
                const auto nl = s.find('\n', i);
                out += s.substr(i, nl == std::string::npos ? std::string::npos : nl - i);
                if (nl == std::string::npos)
                    break;
                i = nl - 1;
                continue;
            }
            if (c == '$' && i + 1 < s.size() && s[i + 1] == '{') {
                const auto close = s.find('}', i);
                if (close == std::string::npos)
                    throw Failure("${ is not closed");
                out += varValue(s.substr(i + 2, close - i - 2), vars);
                i = close;
                continue;
            }
            if (c == '@' && i + 1 < s.size() && isIdent(s[i + 1])) {
                std::size_t n = i + 1;
                while (n < s.size() && isIdent(s[n]))
                    ++n;
                const std::string name = s.substr(i + 1, n - i - 1);
                std::vector<std::string> args;
                bool hasArgs = false;
                if (n < s.size() && s[n] == '(') {
                    int level = 0;
                    char q = 0;
                    std::size_t k = n;
                    for (; k < s.size(); ++k) {
                        if (q) {
                            if (s[k] == q)
                                q = 0;
                        } else if (s[k] == '\'' || s[k] == '"') {
                            q = s[k];
                        } else if (s[k] == '(') {
                            ++level;
                        } else if (s[k] == ')' && --level == 0) {
                            break;
                        }
                    }
                    if (k >= s.size())
                        throw Failure("the arguments of @" + name + " are not closed");
                    hasArgs = true;
                    args = splitArgs(s.substr(n + 1, k - n - 1), name == "for" ? 4 : 1000);
                    n = k + 1;
                }
                const std::string lineStart = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
                const std::string indent = lineStart.substr(0, lineStart.find_first_not_of(" \t"));
                std::string produced = call(name, args, hasArgs, vars, depth);
                std::string indented;
                for (char p : produced) {
                    indented += p;
                    if (p == '\n')
                        indented += indent;
                }
                out += indented;
                i = n - 1;
                continue;
            }
            out += c;
        }
        return out;
    }

    std::string call(const std::string& name, const std::vector<std::string>& rawArgs, bool hasArgs, const Vars& vars,
                     int depth)
    {
        if (name == "for") {
            if (rawArgs.size() != 4)
                throw Failure("@for needs (VAR, VALUES, \"SEP\", TEXT)");
            const std::vector<std::string> names = splitWords(rawArgs[0], ',');
            const auto values = loopValues(names, text(rawArgs[1], vars, depth + 1));
            std::string sep = rawArgs[2];
            if (sep.size() >= 2 && sep.front() == '"' && sep.back() == '"')
                sep = sep.substr(1, sep.size() - 2);
            std::string out;
            for (std::size_t v = 0; v < values.size(); ++v) {
                Vars inner = vars;
                for (std::size_t k = 0; k < names.size(); ++k)
                    inner[names[k]] = values[v][k];
                if (v)
                    out += sep;
                out += text(rawArgs[3], inner, depth + 1);
            }
            return out;
        }
        const auto it = m_macros.find(name);
        if (it == m_macros.end())
            throw Failure("unknown macro @" + name);
        const Macro& m = it->second;
        std::vector<std::string> args = hasArgs ? rawArgs : std::vector<std::string>{};
        if (args.size() == 1 && args[0].empty() && m.params.empty())
            args.clear();
        if (args.size() != m.params.size())
            throw Failure("@" + name + " takes " + std::to_string(m.params.size()) + " arguments, not " +
                          std::to_string(args.size()));
        Vars inner = vars;
        for (std::size_t k = 0; k < args.size(); ++k)
            inner[m.params[k]] = text(args[k], vars, depth + 1);
        return text(m.body, inner, depth + 1);
    }

    fs::path m_root;
    std::map<std::string, Macro> m_macros;
    // The files being read, the script first and the library read last at the end.
    std::vector<fs::path> m_open;

public:
    std::string m_where;
    // The source line of every line written for the current script.
    std::vector<int> m_lines;
    void reset()
    {
        m_macros.clear();
        m_lines.clear();
        m_open.clear();
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: nv-sqlgen <source sql folder> <output sql folder>\n");
        return 2;
    }
    const fs::path src = argv[1], dst = argv[2];
    Expander ex(src);
    try {
        // Written beside the target first, so that a failed run leaves no half folder.
        const fs::path work = dst.string() + ".new";
        fs::remove_all(work);
        for (const auto& entry : fs::recursive_directory_iterator(src)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".sql")
                continue;
            const fs::path rel = fs::relative(entry.path(), src);
            ex.reset();
            const std::string out = ex.file(entry.path(), false);
            fs::create_directories((work / rel).parent_path());
            std::ofstream o(work / rel, std::ios::binary);
            o << out;
            if (!o.flush())
                throw Failure("cannot write " + (work / rel).string());
            bool oneForOne = true;
            for (std::size_t k = 0; k < ex.m_lines.size() && oneForOne; ++k)
                oneForOne = ex.m_lines[k] == static_cast<int>(k + 1);
            if (!oneForOne) {
                fs::path mapPath = work / rel;
                mapPath += ".linemap";
                std::ofstream m(mapPath, std::ios::binary);
                for (int line : ex.m_lines)
                    m << line << '\n';
                if (!m.flush())
                    throw Failure("cannot write " + mapPath.string());
            }
        }
        fs::remove_all(dst);
        fs::rename(work, dst);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nv-sqlgen: %s: %s\n", ex.m_where.c_str(), e.what());
        return 1;
    }
    return 0;
}
