// A text heard in the headset to the agent's run request: the headset's talk page sends what it
// heard, the desktop page takes it at its next exchange with the agent and starts a run. Chromium
// on the built page with the stand-in agent; a second Chromium plays the headset. Target: median
// under 700 ms.
import {
  launchBrowser,
  openDesktopApp,
  startPageServer,
  startStandinAgent,
} from "../../app/e2e/support/index.mjs";
import { openPanel, qrImage, share } from "../../app/e2e/headset/panel.mjs";
import { decodeQr } from "../../app/e2e/support/index.mjs";
import { runsEnded } from "../../app/e2e/project/projectRuns.mjs";
import {
  createProject,
  machineNote,
  pageDir,
  reportTimes,
  requireBuiltPage,
  viewport,
} from "../page/measure.mjs";

const rounds = 10;
requireBuiltPage();

const server = await startPageServer(pageDir);
const agent = await startStandinAgent({ pageOrigin: server.origin, speed: 20 });
const headset = await launchBrowser({
  viewport: { width: 900, height: 700 },
  args: ["--ignore-certificate-errors"],
});
let app;

/** When the browser sent the request (wall clock, ms), once it has been answered. */
async function sentAt(request) {
  await request.response();
  return request.timing().startTime;
}

try {
  console.log(machineNote());
  const id = await createProject(agent, "Heard");
  app = await openDesktopApp(server.origin, {
    path: `/projects/${id}`,
    viewport,
    shell: {
      sidecar: agent.sidecar,
      secrets: { "voice.elevenlabs": "el-key" },
    },
    prepare: (context) =>
      context.addInitScript(() =>
        localStorage.setItem("quillmoor.voice", '{"provider":"elevenlabs"}'),
      ),
  });
  const { page } = app;
  const panel = await openPanel(page);
  await share(panel);
  await panel.getByRole("button", { name: "Talk in the headset" }).click();
  await panel
    .getByRole("button", { name: "Stop talking in the headset" })
    .waitFor();
  const talk = await headset.context.newPage();
  await talk.goto(await decodeQr(qrImage(panel)));
  const said = talk.getByRole("textbox", { name: "What you say" });

  const times = [];
  for (let round = 0; round < rounds; round++) {
    const heard = talk.waitForRequest(
      (request) =>
        request.method() === "POST" && request.url().endsWith("/heard"),
    );
    const run = page.waitForRequest(
      (request) =>
        request.method() === "POST" &&
        new URL(request.url()).pathname === "/runs",
      { timeout: 30_000 },
    );
    // A scene run asks for no approval: it ends by itself before the next round.
    await said.fill(`add lantern ${round} [scene]`);
    await talk.getByRole("button", { name: "Talk" }).click();
    const [heardAt, runAt] = await Promise.all([
      heard.then(sentAt),
      run.then(sentAt),
    ]);
    times.push(runAt - heardAt);
    await runsEnded(agent, id, round + 1);
  }
  reportTimes("heard text to the agent's run request", times, 700);
} finally {
  await app?.close();
  await headset.close();
  await agent.close();
  await server.close();
}
