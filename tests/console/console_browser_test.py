#!/usr/bin/env python3
"""The operator console in a real browser: headless Chromium driven by Selenium.

Starts lumora-server on a free port with a fresh database, adds a viewer and a
support user, registers players through the API, and then checks as a person
would: the viewer sees no change controls and a forged change is refused; the
support user finds a player and disables them (their login is then refused by
the API), exports and deletes another, and reads both in the audit log.

With --screenshots DIR a PNG of each page is saved there (docs/images holds
the ones the docs show). Exits 77, which ctest reports as skipped, when
Chromium, its driver or Selenium is missing.
"""

import argparse
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

SKIPPED = 77


def skip(why):
    print(f"SKIPPED: {why} (scripts/setup installs chromium, chromium-driver and "
          "python3-selenium)")
    sys.exit(SKIPPED)


try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException, WebDriverException
    from selenium.webdriver.chrome.service import Service as ChromeService
    from selenium.webdriver.common.by import By
except ImportError:
    skip(f"python3-selenium is not importable by {sys.executable}")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, predicate, seconds=5.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise Failure(f"timed out waiting for {what}")


class Server:
    def __init__(self, binary, workdir):
        self.binary = binary
        self.db = os.path.join(workdir, "console.sqlite")
        self.config = os.path.join(workdir, "settings.json")
        with open(self.config, "w") as f:
            json.dump({"passwordHash": {"opsLimit": 1, "memLimitKiB": 8},
                       "pushAdminKey": "push-admin-key-for-tests"}, f)
        self.log = open(os.path.join(workdir, "server.log"), "w")
        self.process = None
        self.port = None

    def add_user(self, name, role, password):
        run = subprocess.run(
            [self.binary, "console-user", "add", name, "--role", role, "--database", self.db,
             "--config", self.config],
            input=password + "\n", capture_output=True, text=True, timeout=30)
        check(run.returncode == 0, f"console-user add {name}: {run.stderr.strip()}")

    def start(self):
        self.process = subprocess.Popen(
            [self.binary, "--listen", "127.0.0.1:0", "--database", self.db, "--config",
             self.config, "--log-level", "warning"],
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 15)
        check(ready, "the server did not start within 15 s")
        line = self.process.stdout.readline().strip()
        check(line.startswith("listening on http://"), f"unexpected first line: {line!r}")
        self.port = int(line.rsplit(":", 1)[1])

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def api(self, method, path, body=None, token=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url(path), data=data, method=method)
        request.add_header("Content-Type", "application/json")
        if token:
            request.add_header("Authorization", f"Bearer {token}")
        try:
            with urllib.request.urlopen(request, timeout=10) as reply:
                return reply.status, json.loads(reply.read() or b"{}")
        except urllib.error.HTTPError as e:
            return e.code, json.loads(e.read() or b"{}")

    def register(self, name, country="US"):
        status, body = self.api("POST", "/v1/accounts/register",
                                {"email": f"{name}@example.com", "password": "secret1",
                                 "username": name, "displayName": name.capitalize(),
                                 "country": country})
        check(status == 201, f"registering {name}: {status} {body}")
        return body["playerId"], body["sessionToken"]

    def login(self, name):
        return self.api("POST", "/v1/accounts/login",
                        {"email": f"{name}@example.com", "password": "secret1"})


def make_driver(downloads):
    chromium = shutil.which("chromium")
    chromedriver = shutil.which("chromedriver")
    if not chromium:
        skip("chromium is not installed")
    if not chromedriver:
        skip("chromedriver is not installed")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1200,800",
                 "--user-data-dir=" + os.path.join(os.path.dirname(downloads), "profile")]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    try:
        driver = webdriver.Chrome(service=ChromeService(executable_path=chromedriver),
                                  options=options)
    except WebDriverException as e:
        skip(f"chromium could not be started: {str(e).splitlines()[0]}")
    driver.set_page_load_timeout(15)
    driver.set_script_timeout(10)
    driver.execute_cdp_cmd("Page.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    return driver


class Browser:
    def __init__(self, driver, server, shots):
        self.driver = driver
        self.server = server
        self.shots = shots

    def open(self, path):
        self.driver.get(self.server.url(path))

    def shot(self, name):
        if self.shots:
            self.driver.save_screenshot(os.path.join(self.shots, f"console_{name}.png"))

    def find(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def one(self, css):
        found = wait_for(f"'{css}' on {self.driver.current_url}", lambda: self.find(css))
        return found[0]

    def text(self):
        return self.driver.find_element(By.TAG_NAME, "body").text

    def sign_in(self, name, password):
        self.open("/console/signin")
        self.one("#name").send_keys(name)
        self.one("#password").send_keys(password)
        self.one("#signin").click()
        wait_for(f"{name}'s dashboard", lambda: self.find("#role"))
        check(self.one("#user").text == name, "the header names the wrong user")

    def sign_out(self):
        self.one("#signout").click()
        wait_for("the sign-in page", lambda: self.find("#signin"))

    def accept_confirmation(self):
        def accept():
            try:
                self.driver.switch_to.alert.accept()
                return True
            except NoAlertPresentException:
                return False
        wait_for("the confirmation", accept)

    def post(self, path, fields):
        """Sends a form the page did not offer, as a forged one would be; returns the text
        of the answer."""
        script = """
            const form = document.createElement('form');
            form.method = 'post';
            form.action = arguments[0];
            for (const [name, value] of Object.entries(arguments[1])) {
              const input = document.createElement('input');
              input.type = 'hidden';
              input.name = name;
              input.value = value;
              form.appendChild(input);
            }
            document.body.appendChild(form);
            form.submit();"""
        before = self.driver.current_url
        self.driver.execute_script(script, path, fields)
        wait_for("the forged form's answer", lambda: self.driver.current_url != before)
        return self.text()


def scenario(server, browser, downloads):
    alice, alice_token = server.register("alice", "DE")
    bob, _ = server.register("bob", "FR")
    carol, carol_token = server.register("carol", "US")
    for token, value in ((alice_token, 900), (carol_token, 1500)):
        status, body = server.api("POST", "/v1/me/statistics",
                                  {"statistics": [{"name": "TopSpinners", "value": value}]}, token)
        check(status == 200, f"statistics: {status} {body}")
    status, body = server.api("POST", "/v1/me/data/purchase_history/append",
                              {"id": "tx-1", "field": "purchases",
                               "item": {"product_id": "coins_pack_5", "amount": 5,
                                        "date": "2026-12-23T10:00:00Z",
                                        "platform": "desktop"}}, carol_token)
    check(status == 200, f"purchase append: {status} {body}")
    status, body = server.api("POST", "/v1/me/data",
                              {"data": {"settings": '{"sound":true}'}}, alice_token)
    check(status == 200, f"data write: {status} {body}")

    # A viewer reads everything and can change nothing.
    browser.sign_in("vera", "viewer-password")
    browser.shot("dashboard")
    browser.open("/console/players?q=alice")
    browser.one("#results a").click()
    wait_for("alice's profile", lambda: browser.find("#profile"))
    browser.shot("player_viewer")
    check(not browser.find(".change") and not browser.find("#actions"),
          "a viewer is shown change controls")
    check(len(browser.find("form[method=post]")) == 1, "a viewer sees a form besides sign-out")
    csrf = browser.one("input[name=csrf]").get_attribute("value")
    page = f"/console/players/{alice}"
    answer = browser.post(f"{page}/disable", {})
    check("did not come from this console" in answer,
          f"a POST without the CSRF token was answered: {answer}")
    browser.open(page)
    answer = browser.post(f"{page}/disable", {"csrf": csrf})
    check("may not change anything" in answer, f"a viewer's disable was answered: {answer}")
    browser.open(page)
    answer = browser.post(f"/console/players/{bob}/delete", {"csrf": csrf, "confirm": bob})
    check("may not change anything" in answer, f"a viewer's delete was answered: {answer}")
    browser.open(f"/console/players/{bob}/delete")
    check("may not" in browser.text(), "a viewer reached the delete confirmation")
    status, _ = server.login("alice")
    check(status == 200, "alice cannot log in after the viewer's refused attempts")
    browser.open("/console/dashboard")
    browser.sign_out()
    browser.shot("signin")

    # Support finds alice by e-mail and disables her.
    browser.sign_in("sam", "support-password")
    browser.open("/console/players")
    browser.one("#q").send_keys("ALICE@example.com")
    browser.one("#find").click()
    wait_for("search results", lambda: browser.find("#results a"))
    browser.shot("players")
    browser.one("#results a").click()
    wait_for("the actions", lambda: browser.find("#actions"))
    browser.shot("player")
    browser.one("#actions form[action$='/disable'] button").click()
    browser.accept_confirmation()
    wait_for("the notice", lambda: browser.find("#notice"))
    check("disabled" in browser.one("#state").text, "the profile does not show disabled")
    status, body = server.login("alice")
    check(status == 403 and body["error"]["code"] == "account_disabled",
          f"a disabled player's login was answered {status} {body}")
    status, _ = server.api("GET", "/v1/me/statistics", token=alice_token)
    check(status == 401, f"a disabled player's session still works ({status})")

    # Support exports bob's data, then deletes his account.
    browser.open("/console/players?q=bob")
    browser.one("#results a").click()
    browser.one("#actions form[action$='/export'] button").click()
    exported = os.path.join(downloads, f"lumora-player-{bob}.json")
    wait_for("the export download", lambda: os.path.exists(exported), seconds=10)
    with open(exported) as f:
        export = json.load(f)
    check(export["player"]["playerId"] == bob and export["player"]["email"] == "bob@example.com",
          f"the export is not bob's: {export.get('player')}")
    browser.one("#delete").click()
    browser.one("#confirm").send_keys(bob)
    browser.shot("delete")
    browser.one("#confirm-delete").click()
    wait_for("the deletion notice", lambda: browser.find("#notice"))
    status, _ = server.login("bob")
    check(status == 401, f"a deleted player could still log in ({status})")
    browser.open(f"/console/players/{bob}")
    check("no player" in browser.text(), "the deleted player's page still shows")

    # Both actions are in the audit log, with who did them.
    browser.open("/console/audit")
    rows = [r.text for r in browser.find("#audit tr")]
    check(any("sam" in r and "disable account" in r and alice in r for r in rows),
          "the disable is not in the audit log")
    check(any("sam" in r and "delete account" in r and bob in r for r in rows),
          "the deletion is not in the audit log")
    check(any("export account" in r and bob in r for r in rows),
          "the export is not in the audit log")
    browser.shot("audit")

    browser.open("/console/leaderboards?name=TopSpinners")
    rows = [r.text for r in browser.find("#board-rows tr")]
    check(len(rows) == 3 and "Carol" in rows[1] and "1500" in rows[1],
          f"the leaderboard is wrong: {rows}")
    browser.shot("leaderboards")
    browser.open("/console/purchases")
    check("coins_pack_5" in browser.one("#purchases").text, "carol's purchase is not listed")
    browser.shot("purchases")
    browser.open("/console/push")
    check(not browser.find(".change"), "support is offered the admin's push form")
    browser.open("/console/dashboard")
    browser.one("#figures")
    browser.shot("dashboard")
    browser.sign_out()

    # An admin sends a push message to every device from the inbox page.
    status, body = server.api("POST", "/v1/push/devices", {}, carol_token)
    check(status == 201, f"device registration: {status} {body}")
    browser.sign_in("ada", "admin-password")
    browser.open("/console/push")
    browser.one("input[name=title]").send_keys("Weekend bonus")
    browser.one("input[name=body]").send_keys("Double coins until Sunday")
    browser.one("form.change button").click()
    notice = browser.one("#notice").text
    check("went to 1 device." in notice, f"the push notice reads {notice!r}")
    check("Weekend bonus" in browser.one("#push").text, "the sent message is not listed")
    browser.shot("push")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True, help="the lumora-server program")
    parser.add_argument("--screenshots", help="save a PNG of each page in this folder")
    args = parser.parse_args()
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)

    started = time.monotonic()
    workdir = tempfile.mkdtemp(prefix="lumora-console-")
    downloads = os.path.join(workdir, "downloads")
    os.makedirs(downloads)
    server = Server(os.path.abspath(args.server), workdir)
    driver = None
    try:
        server.add_user("vera", "viewer", "viewer-password")
        server.add_user("sam", "support", "support-password")
        server.add_user("ada", "admin", "admin-password")
        server.start()
        driver = make_driver(downloads)
        scenario(server, Browser(driver, server, args.screenshots), downloads)
    except Failure as e:
        print(f"FAILED: {e}")
        if driver:
            print(f"at {driver.current_url}")
        with open(os.path.join(workdir, "server.log")) as f:
            sys.stdout.write(f.read()[-3000:])
        return 1
    finally:
        if driver:
            driver.quit()
        server.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"console browser test passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
