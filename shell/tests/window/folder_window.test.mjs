// The projects folder changed in the real window: GTK's own folder picker takes a typed path
// (Ctrl+L, the path, Return), the agent's refusal of a folder that is not empty shows in the section, and
// "Save and restart" relaunches the shell, whose new agent keeps the projects in the new folder.
// The picker, the refusal and the relaunched window are kept as screenshots.
//   node folder_window.test.mjs <path of the quillmoor executable> <artifacts folder>
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from "node:fs";
import { join, resolve } from "node:path";
import { promisify } from "node:util";

import {
  agentsOf,
  endShells,
  isRunning,
  shellsRunning,
  until,
} from "./processes.mjs";
import {
  agentCall,
  welcomeAnswered,
  runWindowTest,
  startWindowSession,
  waitInPage as waitFor,
  keepScreenshot,
} from "./webdriver.mjs";

const run = promisify(execFile);

await runWindowTest(
  "window_folder",
  { seconds: 420 },
  async ({ executable, artifacts, home, env, check, onTeardown }) => {
    const xdotool = (...args) => run("xdotool", args, { env });
    const grab = async (window, format) =>
      (
        await run("import", ["-window", window, "-depth", "8", format], {
          env,
          encoding: "buffer",
          maxBuffer: 64 << 20,
        })
      ).stdout;
    const screen = async (name) =>
      writeFileSync(join(artifacts, name), await grab("root", "png:-"));
    // The picture of `window` once it has drawn something other than `before` and then held still
    // across two grabs in a row (up to 60 s).
    const settled = async (window, what, before = null) => {
      let last = null;
      for (const end = Date.now() + 60_000; Date.now() < end;) {
        const now = await grab(window, "rgb:-");
        if (last && now.equals(last) && !(before && now.equals(before)))
          return now;
        last = now;
      }
      throw new Error(`timed out waiting for ${what}`);
    };
    // An empty folder: moving takes only a new or empty one.
    const chosen = join(home, "Chosen Projects");
    mkdirSync(chosen);
    // A folder that already holds something: moving there is refused.
    const full = join(home, "Full Folder");
    mkdirSync(full);
    writeFileSync(join(full, "mine.txt"), "kept\n");

    const shellFile = resolve(executable);
    const shells = () => shellsRunning(shellFile);
    const session = await startWindowSession(executable, env);
    onTeardown(async () => {
      await session.close();
      // The relaunched instance has no driver: it is ended here, and its agent with it.
      await endShells(shells());
    });
    const { inPage } = session;
    const waitInPage = (expression, what) =>
      waitFor({ inPage }, expression, what);
    const clickButton = (label) =>
      inPage(
        `const done = arguments[arguments.length - 1];
      const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]);
      if (button) button.click();
      done(Boolean(button));`,
        label,
      );
    // Opens the picker from the section, types `path` into its location field and confirms it.
    const pickByTyping = async (path, shot) => {
      await waitInPage(
        `[...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Choose another folder…")`,
        "the projects folder section",
      );
      assert.ok(await clickButton("Choose another folder…"));
      const { stdout } = await xdotool(
        "search",
        "--sync",
        "--name",
        "Choose the projects folder",
      );
      const picker = stdout.trim().split("\n").at(-1);
      await xdotool("windowfocus", "--sync", picker);
      const drawn = await settled(picker, "the picker drawn");
      await xdotool("key", "--clearmodifiers", "ctrl+l");
      // Ctrl+L shows the location field and gives it the focus in one step.
      await settled(picker, "the picker's location field", drawn);
      await xdotool("type", "--delay", "20", path);
      if (shot) {
        await settled(picker, "the typed path in the picker");
        await screen(shot);
      }
      await xdotool("key", "Return");
      await waitInPage(
        `[...document.querySelectorAll("code")].some((code) => code.textContent === ${JSON.stringify(path)})`,
        "the typed path as the new folder",
      );
    };
    const sectionText = () =>
      inPage(`const done = arguments[arguments.length - 1];
      done(document.querySelector("main")?.innerText ?? document.body.innerText);`);

    await welcomeAnswered(session);
    const shellBefore = await until("the first instance", () =>
      shells().length === 1 ? shells()[0] : null,
    );
    const agentsBefore = await until("the first agent", () => {
      const found = agentsOf(shellBefore.pid);
      return found.length > 0 ? found.map((p) => p.pid) : null;
    });
    const places = await agentCall(session, "GET", "/places");
    const project = await agentCall(session, "POST", "/projects", {
      name: "Moves along",
      template: "react-xr-developer",
    });
    assert.match(project?.id ?? "", /^[\w-]+$/, JSON.stringify(project));
    // A read-only bearer for asking the relaunched agent, which only the new window knows the token of.
    const { token } = await agentCall(session, "POST", "/tokens", {
      name: "window test",
      scope: "read",
    });
    assert.equal(typeof token, "string");

    // The router follows history changes, so the section opens without reloading the page.
    await inPage(`const done = arguments[arguments.length - 1];
    history.pushState({}, "", "/settings?section=projects");
    dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
    done(true);`);

    await check(
      "a folder that holds something is refused with the agent's words and nothing moves",
      async () => {
        await pickByTyping(full, "window-folder-picker.png");
        assert.ok(await clickButton("Save and restart"));
        await waitInPage(
          `document.body.innerText.includes("the new folder must be new or empty")`,
          "the refusal in the section",
        );
        await keepScreenshot(session, artifacts, "window-folder-refused.png");
        assert.deepEqual(
          shells().map((p) => p.pid),
          [shellBefore.pid],
          "no relaunch",
        );
        assert.deepEqual(await agentCall(session, "GET", "/places"), places);
        assert.ok(
          readdirSync(places.projectsRoot).includes(project.id),
          "the project stays",
        );
        assert.ok(await clickButton("Cancel"));
      },
    );

    await check(
      "Save and restart relaunches the shell on the typed folder, the projects moved there",
      async () => {
        await pickByTyping(chosen);
        assert.match(
          await sectionText(),
          /Quillmoor restarts to use the new folder\./,
        );
        const log = () => {
          const found = [];
          const walk = (dir) => {
            for (const entry of readdirSync(dir, { withFileTypes: true })) {
              const path = join(dir, entry.name);
              if (entry.isDirectory()) walk(path);
              else if (entry.name === "Quillmoor.log")
                found.push(readFileSync(path, "utf8"));
            }
          };
          walk(env.XDG_DATA_HOME);
          return found.join("\n");
        };
        const readyPorts = () =>
          [...log().matchAll(/ready on 127\.0\.0\.1:(\d+)/g)].map((found) =>
            Number(found[1]),
          );
        const portsBefore = readyPorts().length;
        // Pressed after the script has answered: the window it runs in closes for the restart, at
        // times before an answer sent after the press could reach the driver. Under load even the
        // answer sent before the press can be lost with the window; the relaunch below shows
        // whether the press happened, so only a button that was not there fails here.
        const pressed = await inPage(
          `const done = arguments[arguments.length - 1];
          const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Save and restart");
          if (button) setTimeout(() => button.click(), 0);
          done(Boolean(button));`,
        ).catch(() => "answer lost with the closing window");
        assert.notEqual(pressed, false, "the Save and restart button");

        const next = await until(
          "the relaunched instance",
          () => shells().find((p) => p.pid !== shellBefore.pid),
          90,
        );
        await until(
          "the old instance to end",
          () => !isRunning(shellBefore.pid),
          60,
        );
        assert.equal(shells().length, 1, "one instance");
        await until(
          "the old agent to end",
          () => agentsBefore.every((pid) => !isRunning(pid)),
          30,
        );
        await until(
          "the relaunched shell's own agent",
          () => agentsOf(next.pid).length > 0,
          60,
        );

        const port = await until(
          "the new agent",
          () => readyPorts()[portsBefore],
          90,
        );
        const asked = async (path) => {
          const response = await fetch(`http://127.0.0.1:${port}${path}`, {
            headers: { authorization: `Bearer ${token}` },
          });
          assert.equal(response.status, 200, path);
          return response.json();
        };
        assert.ok(
          JSON.stringify(await asked("/projects")).includes(project.id),
          "the moved project is listed",
        );
        assert.ok(
          readdirSync(chosen).includes(project.id),
          "the project is in the new folder",
        );
        assert.ok(
          !readdirSync(places.projectsRoot).includes(project.id),
          "and no longer in the old one",
        );
        // The relaunched page asks its agent for the projects once it has drawn the home screen; only a
        // page sends the preflight before its authorized request. The window is kept once the page's
        // request has come (the second GET of the list: the first is the test's own) and the screen
        // holds still.
        const readyAt = log().lastIndexOf("ready on 127.0.0.1:" + port);
        await until(
          "the relaunched page's requests",
          () => {
            const since = log().slice(readyAt);
            return (
              since.includes("OPTIONS /projects") &&
              (since.match(/ GET \/projects$/gm) ?? []).length >= 2
            );
          },
          90,
        );
        await settled("root", "the relaunched window at rest");
        await screen("window-folder-relaunched.png");
      },
    );
  },
);
