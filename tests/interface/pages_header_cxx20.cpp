// pages.h compiles as C++20 with -Wall -Wextra -pedantic -Werror.
#include "pcxfilter/pages.h"

int main() {
    pcxpages_options options{};
    options.size = sizeof options;
    pcxpages_page_info info{};
    pcxpages_format format = PCXPAGES_FORMAT_BGRA32;
    return options.module_path != nullptr || info.problem != nullptr || format != 6;
}
