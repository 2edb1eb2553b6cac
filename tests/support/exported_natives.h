#ifndef VELK_TESTS_SUPPORT_EXPORTED_NATIVES
#define VELK_TESTS_SUPPORT_EXPORTED_NATIVES 1

// The natives that the built libvelkfeatures exports, read from its dynamic symbol table with nm,
// as the JVM binds them: the program is compiled with VELK_NM (the nm program) and
// VELK_LIBRARY_FILE (the library). Lists that the C++ tests keep by hand are held against this
// one, so that a kind or a native they forgot fails a test instead of being skipped.

#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>

namespace velktest {

/** The prefix of every native of the peers' package. */
inline const std::string kNativePrefix = "Java_zel_libvelk_features_";

/** "Class.method" of a native's JNI symbol in the peers' package ("_1" is the '_' of a Java
 *  name), or "" for any other symbol. */
inline std::string javaNameOf(const std::string& symbol)
{
    if (symbol.compare(0, kNativePrefix.size(), kNativePrefix) != 0) return "";
    std::string rest = symbol.substr(kNativePrefix.size());
    std::string out;
    bool classDone = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '_' && i + 1 < rest.size() && rest[i + 1] == '1') {
            out += '_';
            ++i;
        } else if (rest[i] == '_' && !classDone) {
            out += '.';
            classDone = true;
        } else {
            out += rest[i];
        }
    }
    return out;
}

/** The JNI symbol of "Class.method" in the peers' package. */
inline std::string symbolOf(const std::string& javaName)
{
    std::string out = kNativePrefix;
    for (char c : javaName)
        out += c == '.' ? "_" : c == '_' ? "_1" : std::string(1, c);
    return out;
}

/** Every native the library exports, as "Class.method". Throws when nm cannot be run. */
inline std::set<std::string> exportedNatives()
{
    const std::string command =
        std::string("'") + VELK_NM + "' -D --defined-only '" + VELK_LIBRARY_FILE + "'";
    FILE* nm = popen(command.c_str(), "r");
    if (!nm) throw std::runtime_error("cannot run " + command);
    std::set<std::string> natives;
    std::string line;
    for (int c; (c = std::fgetc(nm)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        const std::string name = javaNameOf(line.substr(line.rfind(' ') + 1));
        if (!name.empty()) natives.insert(name);
        line.clear();
    }
    if (pclose(nm) != 0 || natives.empty())
        throw std::runtime_error(command + " failed or listed no native");
    return natives;
}

/** The names of a set, one a line, for a failure message. */
inline std::string lines(const std::set<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += "\n  " + n;
    return out.empty() ? " (none)" : out;
}

} // namespace velktest

#endif
