import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen } from "@testing-library/react";
import { MotionGlobalConfig } from "motion";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { AnimatedLogo } from "../../src/frame/launch/AnimatedLogo";

// The health check answers when the test says so.
const health = vi.hoisted(() => {
  let answer: (value: unknown) => void = () => {};
  const pending = new Promise((resolve) => (answer = resolve));
  return { pending, answer: (value: unknown) => answer(value) };
});
vi.mock("../../src/frame/agentHealth", () => ({
  healthQueryOptions: { queryKey: ["health"], queryFn: () => health.pending, retry: false },
}));

const projectList = vi.hoisted(() => vi.fn(async () => []));
vi.mock("../../src/frame/home/projectListQuery", () => ({
  projectListQuery: { queryKey: ["projects"], queryFn: projectList },
}));

const { LaunchScreen } = await import("../../src/frame/launch/LaunchScreen");

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
afterAll(() => {
  MotionGlobalConfig.skipAnimations = false;
});

afterEach(cleanup);

describe("AnimatedLogo", () => {
  it("keeps its own gradients when two logos share a page", () => {
    const view = render(
      <>
        <AnimatedLogo />
        <AnimatedLogo size={132} />
      </>,
    );
    const logos = view.getAllByRole("img", { name: "Quillmoor" });
    const idsOf = (logo: Element) =>
      [...logo.querySelectorAll("linearGradient")].map((gradient) => gradient.id);
    const [first, second] = logos.map(idsOf);
    expect(first).toHaveLength(4);
    expect(first.filter((id) => second.includes(id))).toEqual([]);
    for (const logo of logos) {
      const fills = [...logo.querySelectorAll("path")].map((path) => path.getAttribute("fill"));
      expect(fills).toEqual(idsOf(logo).map((id) => `url(#${id})`));
      expect([...logo.querySelectorAll("path")].map((path) => path.dataset.shape)).toEqual([
        "hand",
        "left",
        "right",
        "top",
      ]);
    }
    expect(logos[1].getAttribute("width")).toBe("132");
    expect(Number(logos[1].getAttribute("height"))).toBeCloseTo((132 * 700) / 656);
  });
});

describe("LaunchScreen", () => {
  it("stays while the health check is pending, lifts once it settles, and never returns", async () => {
    const client = new QueryClient();
    const gate = () => (
      <QueryClientProvider client={client}>
        <LaunchScreen />
      </QueryClientProvider>
    );
    const view = render(gate());
    await vi.waitFor(() => expect(client.isFetching({ queryKey: ["health"] })).toBe(1), { timeout: 10_000 });
    expect(screen.getByText("Starting the agent…")).toBeTruthy();
    health.answer({ ok: true });
    await vi.waitFor(() => expect(screen.queryByText("Starting the agent…")).toBeNull(), { timeout: 5000 });
    view.unmount();
    render(gate());
    expect(screen.queryByText("Starting the agent…")).toBeNull();
  });

  it("takes over from the page's own gate and asks for the projects once the agent answers", async () => {
    // A fresh page: the gate has not been dismissed yet, and the agent has already answered.
    vi.resetModules();
    projectList.mockClear();
    const { LaunchScreen: FreshGate } = await import("../../src/frame/launch/LaunchScreen");
    const backdrop = document.body.appendChild(document.createElement("div"));
    backdrop.id = "launch-gate";
    const client = new QueryClient();
    render(
      <QueryClientProvider client={client}>
        <FreshGate />
      </QueryClientProvider>,
    );
    expect(document.getElementById("launch-gate")).toBeNull();
    await vi.waitFor(() => expect(client.getQueryData(["projects"])).toEqual([]));
    expect(projectList).toHaveBeenCalledTimes(1);
  });
});
