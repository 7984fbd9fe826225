// The real window: starts the shell under WebDriver (WebKitWebDriver), with the built page, and
// checks from the page what the window promises. Run under a virtual display (xvfb-run -a).
//   node window.test.mjs <path of the quillmoor executable> <artifacts folder>
import { createServer } from "node:http";
import { execFile, execFileSync } from "node:child_process";
import {
  existsSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import assert from "node:assert/strict";

import { childrenOffTheFirstRow } from "../../../app/e2e/support/layout.mjs";
import {
  gateGone,
  keepScreenshot,
  painted,
  runWindowTest,
  sleep,
  startWindowSession,
  waitInPage,
  welcomeAnswered,
} from "./webdriver.mjs";

const run = promisify(execFile);

/** A binary STL of the unit cube: 12 triangles. */
function stlCube() {
  const corner = (i) => [i & 1, (i >> 1) & 1, (i >> 2) & 1];
  const faces = [
    [0, 3, 1],
    [0, 2, 3],
    [4, 5, 7],
    [4, 7, 6],
    [0, 1, 5],
    [0, 5, 4],
    [2, 6, 7],
    [2, 7, 3],
    [1, 3, 7],
    [1, 7, 5],
    [0, 4, 6],
    [0, 6, 2],
  ];
  const bytes = Buffer.alloc(84 + faces.length * 50);
  bytes.writeUInt32LE(faces.length, 80);
  faces.forEach((face, i) =>
    face.forEach((c, k) =>
      corner(c).forEach((v, axis) =>
        bytes.writeFloatLE(v, 84 + i * 50 + 12 + k * 12 + axis * 4),
      ),
    ),
  );
  return bytes;
}
await runWindowTest(
  "window",
  { seconds: 150, homePrefix: "quillmoor-window-" },
  async ({ executable, artifacts, home, env, check, onTeardown }) => {
    // A private home with a "default browser" that records what it is asked to open.
    const opened = join(home, "opened.txt");
    writeFileSync(
      join(home, "data", "applications", "recording-browser.desktop"),
      `[Desktop Entry]\nType=Application\nName=Recording browser\nExec=/bin/sh -c 'echo "$1" >> ${opened}' sh %u\n` +
        "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
    );
    writeFileSync(
      join(home, "config", "mimeapps.list"),
      "[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\n" +
        "x-scheme-handler/https=recording-browser.desktop\n",
    );

    // A loopback page for the sub-frame check: it tries the bridge without the launch's nonce.
    const frameServer = createServer((request, response) => {
      response.writeHead(200, { "content-type": "text/html" });
      response.end(`<!doctype html><script>
        const report = (result) => parent.postMessage({ from: "frame", ...result }, "*");
        let parentBridge = "hidden";
        try { parentBridge = typeof parent.__QUILLMOOR__; } catch (e) { parentBridge = "blocked"; }
        const handlers = window.webkit && window.webkit.messageHandlers;
        if (!handlers || !handlers.quillmoor) report({ parentBridge, call: "no handler" });
        else handlers.quillmoor
          .postMessage(JSON.stringify({ nonce: "", id: 1, cmd: "sidecar_info", args: {} }))
          .then((reply) => report({ parentBridge, call: JSON.parse(reply) }),
                (error) => report({ parentBridge, call: String(error) }));
      </script>`);
    });
    await new Promise((done) => frameServer.listen(0, "127.0.0.1", done));
    onTeardown(() => frameServer.close());
    const framePort = frameServer.address().port;

    let shellWindow = await startWindowSession(executable, env);
    onTeardown(() => shellWindow.close());
    let { call, inPage } = shellWindow;

    // Wait until the page has rendered (its module scripts ran).
    for (let attempt = 0; ; attempt += 1) {
      const state = await inPage(`const done = arguments[arguments.length - 1];
        done({ url: location.href, rendered: document.getElementById("root")?.childElementCount ?? 0,
               bridge: typeof window.__QUILLMOOR__ });`);
      if (state.rendered > 0 && state.bridge === "object") break;
      if (attempt > 100)
        throw new Error(`the page did not render: ${JSON.stringify(state)}`);
      await sleep(100);
    }

    await check("the page comes from the app origin", async () => {
      const url = await call("GET", "/url");
      assert.ok(url.startsWith("quillmoor-app://localhost/"), url);
      assert.equal(await call("GET", "/title"), "Quillmoor");
    });

    await check("the page reaches the agent through the shell", async () => {
      const info = await inPage(`const done = arguments[arguments.length - 1];
        const ask = (left) => window.__QUILLMOOR__.invoke("sidecar_info").then((info) =>
          info || left === 0 ? done(info) : setTimeout(() => ask(left - 1), 200), (e) => done("failed: " + e));
        ask(100);`);
      assert.equal(typeof info, "object", JSON.stringify(info));
      assert.deepEqual(Object.keys(info), ["port", "token"]);
      assert.match(info.token, /^[0-9a-f]{64}$/);
    });

    await check("the window keeps a screenshot", async () => {
      // Past the launch gate, when the agent answered, and the gate gone once it faded out.
      await painted(shellWindow, gateGone, "the page past its launch gate");
      const png = await call("GET", "/screenshot");
      writeFileSync(
        join(artifacts, "window-screenshot.png"),
        Buffer.from(png, "base64"),
      );
    });

    // WebKitGTK draws a native select with the desktop theme's face unless the page says otherwise:
    // light on a light theme, with the page's near-white text, so it looked empty.
    const selectsRead = async (where) => {
      const rects = await inPage(`const done = arguments[arguments.length - 1];
        done([...document.querySelectorAll("select")].map((select) => {
          const { x, y, width, height } = select.getBoundingClientRect();
          return [x, y, width, height].map((n) => Math.round(n * devicePixelRatio));
        }));`);
      assert.ok(rects.length > 0, `no select on ${where}`);
      const shot = join(home, "selects.png");
      writeFileSync(
        shot,
        Buffer.from(await call("GET", "/screenshot"), "base64"),
      );
      for (const [x, y, width, height] of rects) {
        const [mean, brightest] = execFileSync("convert", [
          shot,
          "-crop",
          `${width}x${height}+${x}+${y}`,
          "-colorspace",
          "Gray",
          "-format",
          "%[fx:mean] %[fx:maxima]",
          "info:",
        ])
          .toString()
          .split(" ")
          .map(Number);
        assert.ok(
          mean < 0.35 && brightest > 0.6,
          `a select on ${where} is not light text on a dark face: mean ${mean}, brightest ${brightest}`,
        );
      }
    };

    await check("the project page's selects read on the dark page", async () => {
      const projectId =
        await inPage(`const done = arguments[arguments.length - 1];
        (async () => {
          const { port, token } = await window.__QUILLMOOR__.invoke("sidecar_info");
          const response = await fetch("http://127.0.0.1:" + port + "/projects", {
            method: "POST",
            headers: { authorization: "Bearer " + token, "content-type": "application/json" },
            body: JSON.stringify({ name: "Window", template: "react-xr-developer" }),
          });
          done((await response.json()).id);
        })().catch((e) => done("failed: " + e));`);
      assert.match(projectId, /^[\w-]+$/);
      await inPage(
        `const done = arguments[arguments.length - 1];
        history.pushState({}, "", "/projects/" + arguments[0]);
        dispatchEvent(new PopStateEvent("popstate"));
        done();`,
        projectId,
      );
      // The project's scene open in the editor, its syntax read (the fold marks show).
      await painted(
        shellWindow,
        `document.querySelector("select") &&
          document.querySelector(".cm-content")?.textContent.includes("export default function App") &&
          document.querySelector('.cm-foldGutter [title="Fold line"]')`,
        "the project page",
      );
      writeFileSync(
        join(artifacts, "window-project.png"),
        Buffer.from(await call("GET", "/screenshot"), "base64"),
      );
      await selectsRead("the project page");
    });

    await check("the project header is one row at the window's default size", async () => {
      // Whatever the install state says beside the menus.
      const belowTheRow = await inPage(`const done = arguments[arguments.length - 1];
        done((${childrenOffTheFirstRow})(document.querySelector("header")));`);
      assert.deepEqual(belowTheRow, [], "the project header wraps onto a second row");
    });

    await check("the marks run rows use are drawn in colour", async () => {
      // A missing glyph draws as a box in the text's own colour; the emoji font draws in colour.
      const coloured = await inPage(`const done = arguments[arguments.length - 1];
        done(["\u{1F9E0}", "\u{1F512}"].map((mark) => {
          const canvas = document.createElement("canvas");
          canvas.width = canvas.height = 40;
          const context = canvas.getContext("2d");
          context.font = "28px monospace";
          context.fillStyle = "#fff";
          context.fillText(mark, 4, 32);
          const pixels = context.getImageData(0, 0, 40, 40).data;
          let count = 0;
          for (let i = 0; i < pixels.length; i += 4)
            if (Math.max(pixels[i], pixels[i + 1], pixels[i + 2]) -
                Math.min(pixels[i], pixels[i + 1], pixels[i + 2]) > 60) count += 1;
          return count;
        }));`);
      assert.ok(
        coloured.every((count) => count > 20),
        JSON.stringify(coloured),
      );
    });

    await check(
      "the page's scripts pass the policy; eval and inline scripts are refused",
      async () => {
        const result = await inPage(`const done = arguments[arguments.length - 1];
        const violations = [];
        const inline = document.createElement("script");
        const finish = () => done({ modules, evaluated, constructed, inline: window.__inlineRan, violations });
        // The refused script's report comes after those of eval and Function (a script that ran has
        // none): the check answers with it, or after 20 s without it.
        document.addEventListener("securitypolicyviolation", (e) => {
          violations.push(e.violatedDirective);
          if (e.target === inline) finish();
        });
        const modules = [...document.querySelectorAll("script[src]")].map((s) => s.src);
        let evaluated = "ran";
        try { (0, eval)("1 + 1"); } catch (e) { evaluated = e.name; }
        let constructed = "ran";
        try { new Function("return 1")(); } catch (e) { constructed = e.name; }
        window.__inlineRan = false;
        inline.textContent = "window.__inlineRan = true";
        document.head.appendChild(inline);
        if (window.__inlineRan) finish();
        else setTimeout(finish, 20000);`);
        assert.ok(
          result.modules.length > 0 &&
            result.modules.every((src) =>
              src.startsWith("quillmoor-app://localhost/assets/"),
            ),
          JSON.stringify(result.modules),
        );
        assert.equal(result.evaluated, "EvalError");
        assert.equal(result.constructed, "EvalError");
        assert.equal(result.inline, false);
        assert.ok(
          result.violations.includes("script-src"),
          JSON.stringify(result.violations),
        );
      },
    );

    await check(
      "the page's policy names the hash of every script it serves",
      async () => {
        const result = await inPage(`const done = arguments[arguments.length - 1];
        (async () => {
          const page = await fetch(location.origin + "/index.html");
          const policy = page.headers.get("content-security-policy") || "";
          const script = document.querySelector("script[src]").src;
          const bytes = await (await fetch(script)).arrayBuffer();
          const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
          const hash = "'sha256-" + btoa(String.fromCharCode(...digest)) + "'";
          const missing = await (await fetch(location.origin + "/assets/missing-chunk.js")).status;
          done({ policy, hash, missing });
        })().catch((e) => done("failed: " + e));`);
        assert.equal(typeof result, "object", String(result));
        const scriptSources = result.policy
          .split("; ")
          .find((d) => d.startsWith("script-src "))
          .split(" ");
        assert.ok(
          scriptSources.includes("'self'") &&
            scriptSources.includes("'wasm-unsafe-eval'"),
        );
        assert.ok(
          scriptSources.includes(result.hash),
          `${result.hash} not in ${result.policy}`,
        );
        assert.equal(result.missing, 404);
      },
    );

    await check("the bridge answers the page", async () => {
      const result = await inPage(`const done = arguments[arguments.length - 1];
        const q = window.__QUILLMOOR__;
        Promise.all([q.invoke("plugin:app|version"), q.invoke("plugin:app|name"),
                     q.invoke("plugin:log|log", { message: "x" }).catch((e) => "refused: " + e),
                     q.invoke("plugin:shell|spawn", { program: "binaries/quillmoor-agent" }).catch((e) => "refused: " + e),
                     q.invoke("no_such_command").catch((e) => "refused: " + e)])
          .then(done, (e) => done("failed: " + e));`);
      assert.deepEqual(result, [
        "0.21.4",
        "Quillmoor",
        "refused: Command plugin:log|log not allowed by ACL",
        "refused: program not allowed on the configured shell scope: binaries/quillmoor-agent",
        "refused: Command no_such_command not found",
      ]);
    });

    await check(
      "the page starts and stops the agent program only as the spawn scope allows",
      async () => {
        const result = await inPage(`const done = arguments[arguments.length - 1];
        const q = window.__QUILLMOOR__;
        const agent = (args, options = { sidecar: true }) =>
          ({ program: "binaries/quillmoor-agent", args, options });
        const refused = (call) => q.invoke("plugin:shell|spawn", call).then(() => "started", String);
        const events = [];
        const onEvent = q.channel((message) => events.push(message.event));
        (async () => {
          const refusals = [await refused(agent(["--port", "8080x"])),
                            await refused(agent(["--port", "0"], {})),
                            await refused({ program: "/bin/sh", args: ["-c", "true"], options: {} })];
          const pid = await q.invoke("plugin:shell|spawn", { ...agent(["--port", "0"]), onEvent });
          const killed = await q.invoke("plugin:shell|kill", { cmd: "killChild", pid });
          const again = await q.invoke("plugin:shell|kill", { cmd: "killChild", pid }).catch(String);
          const wait = (left) => events.includes("Terminated") || left === 0
            ? done({ refusals, pid: typeof pid, killed, again, events })
            : setTimeout(() => wait(left - 1), 100);
          wait(100);
        })().catch((e) => done("failed: " + e));`);
        assert.equal(typeof result, "object", String(result));
        assert.deepEqual(result.refusals, [
          "program not allowed on the configured shell scope: binaries/quillmoor-agent",
          "program not allowed on the configured shell scope: binaries/quillmoor-agent",
          "program not allowed on the configured shell scope: /bin/sh",
        ]);
        assert.equal(result.pid, "number");
        assert.equal(result.killed, null);
        assert.match(
          result.again,
          /^no process with pid \d+ was started by the page$/,
        );
        assert.ok(
          result.events.includes("Terminated"),
          JSON.stringify(result.events),
        );
      },
    );

    await check("the window shows the application icon", async () => {
      // GTK's hidden leader window carries the program's name too; only the real window has an icon.
      const { stdout: tree } = await run("xwininfo", ["-root", "-tree"]);
      const ids = [...tree.matchAll(/^\s*(0x[0-9a-f]+) "Quillmoor": /gm)].map(
        (m) => m[1],
      );
      assert.ok(ids.length > 0, tree);
      const icons = [];
      for (const id of ids) {
        const { stdout } = await run("xprop", ["-id", id, "_NET_WM_ICON"]);
        icons.push(stdout.split("\n")[0]);
      }
      assert.ok(
        icons.some((line) =>
          /^_NET_WM_ICON\(CARDINAL\) = \s*Icon \(32 x 32\):/.test(line),
        ),
        icons.join("\n"),
      );
    });

    await check(
      "a call without the launch's nonce counts as remote content",
      async () => {
        const reply = await inPage(`const done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.quillmoor
          .postMessage(JSON.stringify({ nonce: "guessed", id: 9, cmd: "plugin:app|version", args: {} }))
          .then(done, (e) => done(String(e)));`);
        assert.deepEqual(JSON.parse(reply), {
          ok: false,
          value: "Command plugin:app|version not allowed by ACL",
        });
      },
    );

    await check(
      "a sub-frame on the loopback address loads but cannot use the bridge",
      async () => {
        const result = await inPage(`const done = arguments[arguments.length - 1];
        window.addEventListener("message", (e) => { if (e.data && e.data.from === "frame") done(e.data); });
        const frame = document.createElement("iframe");
        frame.src = "http://127.0.0.1:${framePort}/frame";
        document.body.appendChild(frame);
        setTimeout(() => done("no answer from the frame"), 5000);`);
        assert.notEqual(result, "no answer from the frame");
        assert.equal(result.parentBridge, "blocked");
        if (typeof result.call === "object") {
          assert.deepEqual(result.call, {
            ok: false,
            value: "Command sidecar_info not allowed by ACL",
          });
        } else {
          assert.equal(result.call, "no handler");
        }
      },
    );

    await check(
      "the top frame does not leave the app; web links go to the default browser",
      async () => {
        await inPage(`const done = arguments[arguments.length - 1];
        location.href = "https://quillmoor.example/docs"; done();`);
        // The shell hands a link to the browser as it refuses the top frame's move to it: the page
        // is asked for its address once the browser has the link.
        for (
          let attempt = 0;
          attempt < 300 && !(existsSync(opened) && readFileSync(opened, "utf8").endsWith("\n"));
          attempt += 1
        )
          await sleep(100);
        const url = await call("GET", "/url");
        assert.ok(url.startsWith("quillmoor-app://localhost/"), url);
        assert.equal(
          readFileSync(opened, "utf8").trim(),
          "https://quillmoor.example/docs",
        );
      },
    );

    // The asset viewer's chunk with its WebAssembly module, under the window's policy: embind
    // without eval, and native WebAssembly exceptions (a reader's failure crosses as a plain text).
    await check(
      "the asset viewer draws a model and names a broken file in the window",
      async () => {
        const assets = join(import.meta.dirname, "../../../app/dist/assets");
        const chunk = readdirSync(assets).find((name) =>
          /^AssetViewerCanvas-.*\.js$/.test(name),
        );
        assert.ok(chunk, "the asset viewer's chunk is in app/dist/assets");
        const result = await inPage(
          `const done = arguments[arguments.length - 1];
        const [chunk, cubeBase64] = arguments;
        (async () => {
          const { loadAssetViewerModule } = await import("/assets/" + chunk);
          const { Viewer } = await loadAssetViewerModule();
          const canvas = document.createElement("canvas");
          canvas.width = canvas.height = 256;
          canvas.style.cssText = "position: fixed; left: 0; top: 0; width: 256px; height: 256px; z-index: 99";
          document.body.appendChild(canvas);
          const webgl2 = document.createElement("canvas").getContext("webgl2") !== null;
          let viewer;
          try {
            viewer = new Viewer(canvas);
          } catch (error) {
            return done({ webgl2, constructed: typeof error === "string" ? error : "not text: " + error });
          }
          const cube = Uint8Array.from(atob(cubeBase64), (c) => c.charCodeAt(0));
          viewer.load("cube.stl", [["cube.stl", cube]]);
          viewer.render(256, 256);
          const gl = canvas.getContext("webgl2");
          const pixel = new Uint8Array(4);
          gl.readPixels(128, 128, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
          let broken = "loaded";
          try {
            viewer.load("broken.obj", [["broken.obj", new TextEncoder().encode("v 0 0 0\\nf 1 2 3\\n")]]);
          } catch (error) {
            broken = typeof error === "string" ? error : "not text: " + error;
          }
          const facts = { triangles: viewer.triangles(), size: viewer.size() };
          viewer.render(256, 256);  // the cube stays shown for the screenshot
          window.__assetViewerCheck = () => (viewer.free(), canvas.remove());
          done({ webgl2, pixel: [...pixel], broken, ...facts });
        })().catch((e) => done("failed: " + e));`,
          chunk,
          stlCube().toString("base64"),
        );
        assert.equal(typeof result, "object", String(result));
        if (!result.webgl2) {
          console.log(
            "# note: this WebKitGTK under the virtual display gives no WebGL2 context, so the window " +
              "cannot draw; the viewer module loaded and refused the canvas with its own text",
          );
          assert.equal(result.constructed, "this view has no WebGL2");
          return;
        }
        writeFileSync(
          join(artifacts, "window-asset-viewer.png"),
          Buffer.from(await call("GET", "/screenshot"), "base64"),
        );
        await inPage(`const done = arguments[arguments.length - 1];
        window.__assetViewerCheck(); done();`);
        assert.equal(result.broken, "error while parsing an .obj file");
        assert.equal(result.triangles, 12);
        assert.deepEqual(result.size, [1, 1, 1]);
        const [r, g, b] = result.pixel;
        assert.ok(
          Math.abs(r - 18) + Math.abs(g - 18) + Math.abs(b - 20) > 24,
          `the cube is drawn: ${result.pixel}`,
        );
      },
    );

    await check("a copy in the build tree says how it updates; published apps ask for a sign-in", async () => {
      const open = (section, text) =>
        inPage(
          `const done = arguments[arguments.length - 1];
          history.pushState({}, "", "/settings?section=" + arguments[0]);
          dispatchEvent(new PopStateEvent("popstate"));
          const wait = (left) => document.body.innerText.includes(arguments[1]) || left === 0
            ? done(document.body.innerText.includes(arguments[1])) : setTimeout(() => wait(left - 1), 200);
          wait(150);`,
          section,
          text,
        );
      assert.ok(await open("updates", "Quillmoor cannot update itself here"), "the updates section");
      const updates = await inPage(`const done = arguments[arguments.length - 1];
        done(document.body.innerText);`);
      assert.ok(!updates.includes("Could not check for updates"), updates);
      await painted(shellWindow);
      await keepScreenshot(shellWindow, artifacts, "window-updates.png");
      assert.ok(await open("apps", "Sign in above first."), "the published apps section");
    });

    await check("local storage and the projects survive a restart", async () => {
      await inPage(`const done = arguments[arguments.length - 1];
        localStorage.setItem("quillmoor.window-test", "kept"); done();`);
      await shellWindow.close();
      shellWindow = await startWindowSession(executable, env);
      ({ call, inPage } = shellWindow);
      const kept = await inPage(`const done = arguments[arguments.length - 1];
        done(localStorage.getItem("quillmoor.window-test"));`);
      assert.equal(kept, "kept");
      // The agent keeps its projects in a lasting folder: the home lists the project made above.
      await welcomeAnswered(shellWindow);
      await waitInPage(
        shellWindow,
        `[...document.querySelectorAll('ul[aria-label="Projects"] a')].some((a) => a.textContent.trim() === "Window")`,
        "the project made before the restart on the home",
      );
      await keepScreenshot(shellWindow, artifacts, "window-restarted-home.png");
    });
  },
);
