#!/usr/bin/env python3
"""Makes docs/web-screenshot.png: the guide as a web page in headless
Chromium, the canvas alone at one pixel a pixel (640 x 400). Needs chromium,
chromium-driver and python3-selenium; run after `make build`, from anywhere,
with the system's python3."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "platform", "web"))
sys.dont_write_bytecode = True
import browser  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

with tempfile.TemporaryDirectory() as work:
    page = os.path.join(work, "guide.html")
    subprocess.run([os.path.join(ROOT, "build", "selfdoc"), "make", "--target", "html",
                    os.path.join(ROOT, "docs", "guide.txt"), "-o", page], check=True)
    chromium = browser.Browser(width=800, height=600)
    try:
        chromium.open(page)
        chromium.driver.find_element(By.ID, "sd-screen").screenshot(
            os.path.join(ROOT, "docs", "web-screenshot.png"))
    finally:
        chromium.close()
