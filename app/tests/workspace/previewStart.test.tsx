import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../support/fakeBridge";
import { json, stubFetch } from "../support/fakeFetch";
import { setAgentConnection } from "../../src/agent";
import type { CodeWorkspace } from "../../src/code/codeWorkspace";
import { usePreviewState } from "../../src/workspace/usePreviewState";
import type { WorkspaceView } from "../../src/workspace/workspace";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "t".repeat(64) });
});
afterEach(cleanup);

/** The agent answers the preview start when the test says so. */
function agentWithPreview() {
  const answers: ((response: Response) => void)[] = [];
  const calls = stubFetch(({ url }) => {
    if (url.endsWith("/files")) return json(["App.jsx", "xr-dev.js"]);
    return new Promise<Response>((resolve) => answers.push(resolve));
  });
  return { calls, answer: (response: Response) => answers.shift()!(response) };
}

function setup() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
  const intents = { current: 0 };
  const setView = vi.fn((_view: WorkspaceView) => {
    intents.current++;
  });
  const reload = vi.fn();
  const hook = renderHook(
    () =>
      usePreviewState({
        projectId: "p1",
        native: false,
        view: "code",
        setView,
        viewIntentsRef: intents,
        reloadCount: 0,
        reload,
        code: { jumpTo: vi.fn() } as unknown as CodeWorkspace,
        running: false,
        setSelection: () => {},
      }),
    { wrapper },
  );
  return { hook, intents, setView, reload };
}

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

describe("starting the preview", () => {
  it("a current start sets the address, raises the reload counter and shows the target", async () => {
    const agent = agentWithPreview();
    const { hook, setView, reload } = setup();
    act(() => hook.result.current.start("split"));
    await settle();
    expect(hook.result.current.starting).toBe(true);
    agent.answer(json({ url: "http://127.0.0.1:5000/" }));
    await settle();
    expect(hook.result.current.address).toBe("http://127.0.0.1:5000/");
    expect(reload).toHaveBeenCalledTimes(1);
    expect(setView).toHaveBeenCalledWith("split");
    expect(hook.result.current.starting).toBe(false);
    expect(
      JSON.parse(agent.calls.find((call) => call.url.endsWith("/preview"))!.init.body as string),
    ).toEqual({});
  });

  it.each<[string, () => Response]>([
    ["an answer", () => json({ url: "http://127.0.0.1:5000/" })],
    ["a failure", () => json({ error: "no preview" }, { status: 500 })],
  ])("an overtaken start drops %s entirely", async (_case, response) => {
    const agent = agentWithPreview();
    const { hook, intents, setView, reload } = setup();
    act(() => hook.result.current.start("preview"));
    await settle();
    // The user switched views before the agent answered.
    intents.current++;
    agent.answer(response());
    await settle();
    expect(hook.result.current.address).toBeNull();
    expect(hook.result.current.startError).toBeNull();
    expect(reload).not.toHaveBeenCalled();
    expect(setView).not.toHaveBeenCalled();
  });

  it("a current failure shows its message until the next start", async () => {
    const agent = agentWithPreview();
    const { hook } = setup();
    act(() => hook.result.current.start("preview"));
    await settle();
    agent.answer(json({ error: "the dev server did not start" }, { status: 500 }));
    await settle();
    expect(hook.result.current.startError).toBe("the dev server did not start");
    act(() => hook.result.current.start("preview"));
    expect(hook.result.current.startError).toBeNull();
  });

  it("offers Design and Animate for a web project with the preview tools", async () => {
    agentWithPreview();
    const { hook } = setup();
    await waitFor(() => expect(hook.result.current.liveModes).toBe(true));
    expect(hook.result.current.glasses).toBe(false);
  });
});
