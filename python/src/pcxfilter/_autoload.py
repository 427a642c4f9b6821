"""Registers the Pillow plugin as soon as PIL.Image has been imported.

Imported at interpreter start by pcxfilter-pillow.pth when PCXFILTER_PILLOW=1;
`import pcxfilter._autoload` does the same by hand.  It imports nothing of
Pillow's itself: a program that never uses Pillow pays nothing but a
counter around each import statement until then."""
import builtins
import sys

_plain_import = builtins.__import__
_depth = 0


def _register() -> None:
    from . import pillow
    pillow.register()


def _import_then_register(name, *args, **kwargs):
    """The interpreter's import, watched until PIL.Image is in: only once the
    outermost import statement has returned is the module whole, since
    PIL.Image imports other modules while it runs."""
    global _depth
    _depth += 1
    try:
        return _plain_import(name, *args, **kwargs)
    finally:
        _depth -= 1
        if _depth == 0 and "PIL.Image" in sys.modules and builtins.__import__ is _import_then_register:
            builtins.__import__ = _plain_import
            _register()


if "PIL.Image" in sys.modules:
    _register()
elif builtins.__import__ is not _import_then_register:
    builtins.__import__ = _import_then_register
