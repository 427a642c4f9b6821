// host_interface.h compiles as C++20 with -Wall -Wextra -pedantic -Werror.
#include "pcxfilter/host_interface.h"

int main() {
    VwRoutine table[VW_ROUTINE_TABLE_SLOTS] = {};
    HostFile file{};
    return table[VwSlotDummy] != nullptr || file.fileSeek64 != nullptr;
}
