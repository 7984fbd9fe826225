// What the stand-in suites share: an agent per test, JSON calls, raw requests and an event-stream reader.
import { request as httpRequest } from "node:http";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before } from "node:test";
import { startAgent, type AgentOptions, type RunningAgent } from "../agent/index.ts";
import type { Project } from "../agent/projects.ts";

export const TOKEN = "a".repeat(64);

export interface TestAgent extends RunningAgent {
  call(method: string, path: string, body?: unknown): Promise<Answer>;
  /** Stops the agent and starts a new one on the same projects folder. */
  restart(): Promise<TestAgent>;
}

/** A parsed JSON answer; the suites read it field by field in their assertions. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Json = any;

export interface Answer {
  status: number;
  body: Json;
  headers: Headers;
}

const createdDirs: string[] = [];

/** A temporary folder removed by `removeTempDirs`. */
export async function tempDir(): Promise<string> {
  const path = await mkdtemp(join(tmpdir(), "standins-test-"));
  createdDirs.push(path);
  return path;
}

export async function removeTempDirs(): Promise<void> {
  // An agent keeps its configuration beside its projects folder.
  const paths = createdDirs.splice(0).flatMap((path) => [path, `${path}.config`]);
  await Promise.all(paths.map((path) => rm(path, { recursive: true, force: true })));
}

/** An agent on a fresh folder (or the given one), quiet and fast. */
export async function testAgent(options: Partial<AgentOptions> = {}): Promise<TestAgent> {
  const projectsDir = options.projectsDir ?? (await tempDir());
  const agent = await startAgent({ token: TOKEN, speed: 50, log: () => undefined, ...options, projectsDir });
  return {
    ...agent,
    call: (method, path, body) => call(agent.url, method, path, body),
    async restart() {
      await agent.close();
      return testAgent({ ...options, projectsDir: agent.projectsDir });
    },
  };
}

/** One agent for a whole test file: started before its tests, stopped and removed after them. */
export function agentForFile(options: Partial<AgentOptions> = {}): TestAgent {
  const shared = {} as TestAgent;
  before(async () => {
    Object.assign(shared, await testAgent(options));
  });
  after(async () => {
    await shared.close();
    await removeTempDirs();
  });
  return shared;
}

export async function call(
  base: string,
  method: string,
  path: string,
  body?: unknown,
  token = TOKEN,
): Promise<Answer> {
  const res = await fetch(base + path, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : undefined, headers: res.headers };
}

/** A request with exactly the given headers (fetch would set its own Host). */
export function rawRequest(
  port: number,
  method: string,
  path: string,
  headers: Record<string, string>,
): Promise<{ status: number; headers: Record<string, string | string[] | undefined>; body: string }> {
  return new Promise((resolve, reject) => {
    const req = httpRequest({ host: "127.0.0.1", port, method, path, headers, setHost: false }, (res) => {
      let body = "";
      res.setEncoding("utf8");
      res.on("data", (chunk: string) => (body += chunk));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body }));
    });
    req.on("error", reject);
    req.end();
  });
}

export interface StreamMessage {
  event: string;
  data: Json;
  raw: string;
}

/** Reads a run's event stream until `until` says stop (or the time runs out). */
export async function readStream(
  agent: RunningAgent,
  runId: string,
  since: number,
  until: (message: StreamMessage, all: StreamMessage[]) => boolean,
  timeoutMs = 10_000,
): Promise<{ messages: StreamMessage[]; comments: string[] }> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  const url = `${agent.url}/runs/${runId}/events?since=${since}&token=${encodeURIComponent(agent.token)}`;
  const res = await fetch(url, { signal: controller.signal });
  if (res.status !== 200) throw new Error(`stream answered ${res.status}`);
  const messages: StreamMessage[] = [];
  const comments: string[] = [];
  const decoder = new TextDecoder();
  let buffer = "";
  try {
    for await (const chunk of res.body!) {
      buffer += decoder.decode(chunk, { stream: true });
      let end: number;
      while ((end = buffer.indexOf("\n\n")) !== -1) {
        const block = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        if (block.startsWith(":")) {
          comments.push(block);
          continue;
        }
        const lines = block.split("\n");
        const event = lines.find((line) => line.startsWith("event: "))!.slice(7);
        const data = JSON.parse(lines.find((line) => line.startsWith("data: "))!.slice(6));
        const message = { event, data, raw: block };
        messages.push(message);
        if (until(message, messages)) return { messages, comments };
      }
    }
  } catch (error) {
    if (!controller.signal.aborted) throw error;
    throw new Error(`stream timed out after ${messages.length} messages`, { cause: error });
  } finally {
    clearTimeout(timer);
    controller.abort();
  }
  return { messages, comments };
}

export const isTerminalState = (message: StreamMessage) =>
  message.event === "run_state" && ["completed", "failed", "cancelled"].includes(message.data.event.state);

export async function waitFor<T>(probe: () => Promise<T | undefined>, timeoutMs = 10_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error("condition not reached in time");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

export async function createProject(agent: TestAgent, name = "Test Scene") {
  const answer = await agent.call("POST", "/projects", { name, template: "webxr-basic" });
  if (answer.status !== 200) throw new Error(`create answered ${answer.status}`);
  return answer.body as Project;
}
