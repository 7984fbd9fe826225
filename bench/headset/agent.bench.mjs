// The agent's side of headset sharing and engine frames: a share started with its certificate
// until its link answers, and a 1920 × 1080 frame rendered and encoded. Medians of several runs.
import { request } from "node:https";
import { startDevices, startAgent } from "../../standins/index.mjs";

const runs = 15;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const devices = await startDevices();
const token = "b".repeat(64);
const agent = await startAgent({
  token,
  log: () => {},
  speed: 50,
  adbPort: devices.adbPort,
  captureFirstDelayMs: 0,
  // A computer with Unity and its command-line tool: frames can be captured.
  toolchains: { unity: { cli: "/opt/unity/unity-cli", editors: [{ version: "6000.0.32f1" }] } },
});
const call = async (method, path, body) => {
  const res = await fetch(agent.url + path, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return res.status === 204
    ? undefined
    : res.headers.get("content-type")?.includes("json")
      ? res.json()
      : res;
};
const get = (url) =>
  new Promise((resolve, reject) => {
    const req = request(url, { rejectUnauthorized: false, agent: false }, (res) => {
      res.resume();
      res.on("end", () => resolve(res.statusCode));
    });
    req.on("error", reject);
    req.end();
  });

try {
  const web = (await call("POST", "/projects", { name: "Bench", template: "react-xr-developer" })).id;
  const unity = (await call("POST", "/projects", { name: "Bench Unity", template: "unity-quest-developer" }))
    .id;
  await call("POST", `/projects/${web}/preview`, {});

  const share = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await call("POST", `/projects/${web}/headset/lan`);
    const { lan } = await call("GET", `/projects/${web}/headset`);
    if ((await get(lan.urls[0])) !== 200) throw new Error("the shared link did not answer");
    share.push(performance.now() - start);
    await call("DELETE", `/projects/${web}/headset/lan`);
  }

  const capture = [];
  await call("POST", `/projects/${unity}/capture`);
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    const res = await call("POST", `/projects/${unity}/capture`);
    await res.arrayBuffer();
    capture.push(performance.now() - start);
  }

  console.log(
    `share started, certificate included, link answering: median ${median(share).toFixed(0)} ms (part of the 800 ms goal to the QR code painted)`,
  );
  console.log(
    `1920 × 1080 frame rendered and sent: median ${median(capture).toFixed(0)} ms (the agent's part; the 150 ms goal counts from the answer to the frame painted)`,
  );
} finally {
  await agent.close();
  await devices.close();
}
