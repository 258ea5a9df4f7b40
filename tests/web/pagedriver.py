"""Drives the web page in Debian's headless Chromium, served from 127.0.0.1.

Shared by the browser test, the benchmark and the screenshot. Nothing here
downloads anything: the browser and its driver are Debian's packages.
"""
import functools
import http.server
import os
import shutil
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, format, *args):
        pass


class Server:
    """The site folder on a free port of 127.0.0.1, in a thread."""

    def __init__(self, site):
        handler = functools.partial(_Handler, directory=site)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Page:
    """One headless Chromium with a fresh profile, showing the page."""

    def __init__(self, url, width=1280, height=1000, dark=False):
        self.profile = tempfile.mkdtemp(prefix="panelconv-chromium-")
        self.downloads = tempfile.mkdtemp(prefix="panelconv-downloads-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", f"--user-data-dir={self.profile}",
                     f"--window-size={width},{height}"]:
            options.add_argument(flag)
        if dark:
            options.add_argument("--force-dark-mode")
            options.add_argument("--blink-settings=preferredColorScheme=0")
        # Chromium's sandbox needs user namespaces that root does not get.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option("prefs", {
            "download.default_directory": self.downloads,
            "download.prompt_for_download": False,
            "profile.default_content_setting_values.automatic_downloads": 1,
        })
        self.driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER),
                                       options=options)
        self.driver.execute_cdp_cmd("Page.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.downloads})
        self.open(url)

    def open(self, url):
        self.driver.get(url)
        self.wait(lambda: self.state() in ("idle", "error"), "the page to start")

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)
        shutil.rmtree(self.downloads, ignore_errors=True)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def state(self):
        return self.js("return window.panelconv && window.panelconv.state")

    def wait(self, condition, what, timeout=60):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if condition():
                return
            time.sleep(0.02)
        raise TimeoutError(f"waited {timeout} s for {what}")

    def element(self, id_):
        return self.driver.find_element(By.ID, id_)

    def set_options(self, placement="crop", crop=(0, 0), background=None, levels="cut",
                    viewing=None):
        """Sets the controls as a person would; each change converts again.
        VIEWING: (distance in cm, pitch in mm) to dither for, or None."""
        self.element(f"place-{placement}").click()
        if placement == "crop":
            for id_, value in (("crop-x", crop[0]), ("crop-y", crop[1])):
                field = self.element(id_)
                if field.get_attribute("value") != str(value):
                    field.clear()
                    field.send_keys(str(value))
        box = self.element("use-background")
        if box.is_selected() != (background is not None):
            box.click()
        if background is not None:
            # A colour picker takes no typing; its value is set as the picker would.
            self.js("const c = document.getElementById('background');"
                    "c.value = arguments[0]; c.dispatchEvent(new Event('input'));", background)
        Select(self.element("levels")).select_by_value(levels)
        box = self.element("use-viewing")
        if box.is_selected() != (viewing is not None):
            box.click()
        if viewing is not None:
            for id_, value in (("viewing-distance", viewing[0]), ("pixel-pitch", viewing[1])):
                field = self.element(id_)
                if field.get_attribute("value") != str(value):
                    field.clear()
                    field.send_keys(str(value))

    def choose(self, path):
        """Chooses a file in the picker and waits until it is converted or refused.
        Returns the page's state: "ready" or "error"."""
        before = self.js("return window.panelconv.timings.length")
        # A refusal of the file before leaves the state at "error".
        self.js("window.panelconv.state = 'choosing'")
        self.js("document.getElementById('file').value = ''")
        self.element("file").send_keys(os.path.abspath(path))
        self.wait(lambda: self.js("return window.panelconv.timings.length") > before
                  or self.state() == "error", f"{path} to be converted")
        self.settle()
        return self.state()

    def settle(self):
        self.wait(lambda: self.state() in ("ready", "error", "idle"), "the conversion")

    def error(self):
        return self.js("const e = document.getElementById('error');"
                       "return e.hidden ? '' : e.textContent")

    def download(self, button, name, timeout=30):
        """Clicks a download button and returns the bytes of the file it saves."""
        path = os.path.join(self.downloads, name)
        if os.path.exists(path):
            os.remove(path)
        self.element(button).click()
        self.wait(lambda: os.path.exists(path) and not os.path.exists(path + ".crdownload"),
                  f"the download of {name}", timeout)
        # Chromium renames the file once it is complete.
        with open(path, "rb") as f:
            data = f.read()
        os.remove(path)
        return data
