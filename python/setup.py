"""Puts pcxfilter-pillow.pth beside the package: with PCXFILTER_PILLOW=1 in the
environment it registers the Pillow plugin once PIL.Image is imported."""
import os

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))


class BuildWithStartupHook(build_py):
    def run(self):
        super().run()
        self.copy_file(os.path.join(HERE, "pcxfilter-pillow.pth"), os.path.join(self.build_lib, "pcxfilter-pillow.pth"))


setup(cmdclass={"build_py": BuildWithStartupHook})
