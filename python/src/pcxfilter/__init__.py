"""pcxfilter: PCX, DCX and Ami Pro Snapshot images read by the pcxfilter
module, from Python.

    import pcxfilter
    with pcxfilter.open("fax.dcx") as document:
        for page in document:
            pixels = page.to_numpy()

The module is a loadable file with a C interface; this package loads it
through ctypes as any host does (see module_candidates() for where it is
looked for).  pcxfilter.pillow.register() lets Pillow's Image.open read
these files through the module.
"""
from ._binding import ModuleLoadError, module_candidates
from ._document import (Document, Kind, Page, PcxFilterError, TruncatedImageWarning, UnknownFormat,
                        UnreadableImage, open)

__version__ = "1.0.0"


def module_path() -> str:
    """The file of the filter module this process uses (loading it if need be)."""
    from ._binding import load_module
    return load_module().path


__all__ = ["open", "Document", "Page", "Kind", "PcxFilterError", "UnreadableImage", "UnknownFormat",
           "TruncatedImageWarning", "ModuleLoadError", "module_candidates", "module_path"]
