"""The page reader's answers as the package's exceptions, in the words
pcxconv uses (the reader gives them so), so that a reason reads the same from
either host."""
from __future__ import annotations

from typing import Callable, Optional

from . import _binding as pages

PCX_MANUFACTURER = 10


class PcxFilterError(Exception):
    """Base of this package's errors."""


class UnreadableImage(PcxFilterError, OSError):
    """The page reader cannot read the image (or the file); `reason` says why in words."""

    def __init__(self, reason: str, page: Optional[int] = None):
        self.reason = reason
        self.page = page
        super().__init__(reason if page is None else "page %d: %s" % (page + 1, reason))


class UnknownFormat(UnreadableImage):
    """The file is none of the kinds the module reads."""


class PixelLimitError(UnreadableImage):
    """The page has more pixels than the limit it was opened with (pcxfilter.MAX_PAGE_PIXELS or open()'s
    max_pixels); its size and kind are known, its rows are not read."""


class TruncatedImageWarning(UserWarning):
    """The input ended before the page's last line; the missing lines are 0 (black)."""


def detail(library: pages.Library, status: int, message: str) -> str:
    """The reader's message less the code's own text ("not a PCX ...: empty file" is "empty file")."""
    text = library.error_text(status).decode("utf-8", "replace")
    if message.startswith(text + ": "):
        return message[len(text) + 2:]
    return message or text


def raise_for(library: pages.Library, status: int, message: str, page: Optional[int] = None,
              kept: Optional[Callable[[], Optional[BaseException]]] = None) -> None:
    """Raises what `status` (an error) means; an exception a callback kept comes first."""
    error = kept() if kept is not None else None
    if error is not None:
        try:
            raise error
        finally:
            error = None  # no cycle through this frame
    reason = detail(library, status, message)
    if status == pages.ERROR_NOT_IMAGE:
        raise UnknownFormat(reason)
    if status == pages.ERROR_UNREADABLE:
        raise UnreadableImage(reason, page)
    if status == pages.ERROR_LIMIT:
        raise PixelLimitError(reason, page)
    if status == pages.ERROR_MODULE:
        raise pages.ModuleLoadError(message)
    if status == pages.ERROR_MEMORY:
        raise MemoryError(message)
    if status == pages.ERROR_IO:
        raise OSError(message)
    if status in (pages.ERROR_ARGUMENT, pages.ERROR_NO_PAGE, pages.ERROR_FORMAT):
        raise ValueError(message)
    raise PcxFilterError(message)
