// Command texts as the original system passed them to programs: one string, split into
// arguments by the rules of the system's command-line splitter (CommandLineToArgvW), and built
// back from an argument list so that the splitter returns exactly that list.
//
// The rules: the program name (first argument) ends at the first blank or tab, or is everything
// between a leading pair of quotes. In every later argument, blanks and tabs separate arguments
// outside quotes; a quote toggles quoting; 2n backslashes before a quote give n backslashes and
// the quote toggles; 2n+1 backslashes before a quote give n backslashes and a literal quote;
// backslashes anywhere else are literal; inside quotes, two quotes in a row give a literal quote
// and end the quoting.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat::cmdline {

// The arguments of a command text, program name first. An empty text gives no arguments; a
// text that starts with a blank gives an empty program name.
std::vector<std::string> Split(std::string_view text);

// The command text for `argv` (program name first): Split(Join(argv)) == argv, except for a
// program name that holds both a blank and a quote, which no command text can express.
std::string Join(const std::vector<std::string>& argv);

// One argument (not the program name) quoted for a command text when it must be: when it is
// empty or holds a blank, a tab or a quote.
std::string QuoteArgument(std::string_view arg);

// The instrument's own option text from the arguments a shell gave (without the program name):
// arguments joined by single blanks, an argument with blanks wrapped in quotes unless it holds
// quotes of its own, which then already group it. Quotes are kept as they are, because the
// option reader takes a value from between them (-idn="MY IDN"; a shell needs -idn=\"MY IDN\").
std::string ArgumentText(const std::vector<std::string>& args);

}  // namespace plat::cmdline
