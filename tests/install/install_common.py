"""What the install tests share: installing the build into a prefix, the application id."""
import os
import subprocess
import sys

APP_ID = "org.lanzhoumoying.TxtReader"
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))


def install(cmake, build, prefix):
    """`cmake --install` of the build into prefix; returns prefix."""
    subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    return prefix


def corpus_book():
    """A real book of the corpus, or None."""
    folder = os.environ.get("TXT_CORPUS", "")
    path = os.path.join(folder, "hongloumeng-gbk.txt")
    return path if os.path.isfile(path) else None
