"""Headless Chromium for the web page's tests and benchmark: a private
profile and download folder, chromedriver on a free port, both ended on
close."""
import os
import shutil
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
except ImportError:  # the test skips without its engine
    webdriver = None


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def available():
    return webdriver is not None and find_chromium() and shutil.which("chromedriver")


class Browser:
    def __init__(self, width=1280, height=900):
        self.home = tempfile.mkdtemp(prefix="selfdoc-web-")
        self.downloads = os.path.join(self.home, "downloads")
        os.mkdir(self.downloads)
        options = webdriver.ChromeOptions()
        options.binary_location = find_chromium()
        for flag in ("--headless=new", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-dev-shm-usage",
                     f"--user-data-dir={os.path.join(self.home, 'profile')}",
                     f"--window-size={width},{height}"):
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option("prefs", {
            "download.default_directory": self.downloads,
            "download.prompt_for_download": False,
            "profile.default_content_setting_values.automatic_downloads": 1,
        })
        service = Service(shutil.which("chromedriver"), port=0,
                          log_output=os.path.join(self.home, "chromedriver.log"))
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.downloads})

    def open(self, path):
        self.driver.get("file://" + os.path.abspath(path))
        self.wait_idle()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_idle(self, timeout=30):
        """Until the viewer waits for a key with none queued, or has ended."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.js("return !!(window.selfdoc && selfdoc.idle())"):
                return
            time.sleep(0.01)
        raise AssertionError("the page did not settle: " +
                             str(self.js("return document.body.innerText")))

    def cells(self):
        return bytes(self.js("return selfdoc.cells()"))

    def download(self, name, timeout=30):
        path = os.path.join(self.downloads, name)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
                with open(path, "rb") as f:
                    return f.read()
            time.sleep(0.05)
        raise AssertionError(f"no download {name}: {os.listdir(self.downloads)}")

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.home, ignore_errors=True)
