"""Registers the Pillow plugin as soon as PIL.Image has been imported.

Imported at interpreter start by pcxfilter-pillow.pth when PCXFILTER_PILLOW=1;
`import pcxfilter._autoload` does the same by hand.  It imports nothing of
Pillow's itself: a program that never uses Pillow pays nothing."""
import importlib.util
import sys


def _register() -> None:
    from . import pillow
    pillow.register()


class _WhenPillowLoads:
    """Finds PIL.Image with the other finders and registers the plugin after it has run."""

    def find_spec(self, name, path=None, target=None):
        if name != "PIL.Image":
            return None
        sys.meta_path.remove(self)
        spec = importlib.util.find_spec(name)
        if spec is None or spec.loader is None:
            return spec
        run = spec.loader.exec_module

        def exec_module(module):
            run(module)
            _register()

        spec.loader.exec_module = exec_module
        return spec


if "PIL.Image" in sys.modules:
    _register()
elif not any(isinstance(finder, _WhenPillowLoads) for finder in sys.meta_path):
    sys.meta_path.insert(0, _WhenPillowLoads())
