"""pcxfilter: PCX, DCX and Ami Pro Snapshot images read by the pcxfilter
module, from Python.

    import pcxfilter
    with pcxfilter.open("fax.dcx") as document:
        for page in document:
            pixels = page.to_numpy()

The package is pure Python over the page reader library (libpcxpages,
<pcxfilter/pages.h>), which loads the module; ctypes calls it a band of rows
at a time without the interpreter lock, so documents on different threads
decode at once.  See module_candidates() and pages_candidates() for where
the files are looked for.  pcxfilter.pillow.register() lets Pillow's
Image.open read these files through the module.
"""
from ._binding import DEFAULT_PAGE_PIXELS, ModuleLoadError, module_candidates, pages_candidates
from ._document import Document, Kind, Page, open
from ._problems import PcxFilterError, PixelLimitError, TruncatedImageWarning, UnknownFormat, UnreadableImage

__version__ = "1.0.0"

# The pixels (width x height) a page may have to be read, as Pillow's
# Image.MAX_IMAGE_PIXELS: a page beyond it raises PixelLimitError when read.
# Read at each open (open()'s max_pixels overrides it); None lifts the limit.
MAX_PAGE_PIXELS = DEFAULT_PAGE_PIXELS


def module_path() -> str:
    """The file of the filter module the page reader loads (loading the reader if need be)."""
    from ._binding import load_library
    return load_library().module_path()


def pages_path() -> str:
    """The file of the page reader library this process uses (loading it if need be)."""
    from ._binding import load_library
    return load_library().path


__all__ = ["open", "Document", "Page", "Kind", "PcxFilterError", "UnreadableImage", "UnknownFormat",
           "PixelLimitError", "TruncatedImageWarning", "ModuleLoadError", "MAX_PAGE_PIXELS", "module_candidates",
           "pages_candidates", "module_path", "pages_path"]
