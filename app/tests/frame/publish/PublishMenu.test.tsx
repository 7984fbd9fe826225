import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { skipAnimationsInFile } from "../../support/skipAnimations";
import type { Project } from "../../../src/agent";

const fake = vi.hoisted(() => ({
  publish: vi.fn(),
  token: "session-token" as string | null,
  session: { access_token: "session-token", user: { id: "u1" } } as unknown,
}));
vi.mock("../../../src/agent", async (original) => ({
  ...(await original<typeof import("../../../src/agent")>()),
  api: {
    publish: fake.publish,
    projects: { buildStatus: vi.fn(async () => ({ state: "idle" })) },
    films: { list: vi.fn(async () => []) },
  },
}));
vi.mock("../../../src/hosted/accountApi", () => ({ accountApi: { token: async () => fake.token } }));
vi.mock("../../../src/hosted/useSession", () => ({ useSession: () => fake.session }));

const { PublishMenu } = await import("../../../src/frame/publish/PublishMenu");

skipAnimationsInFile();
beforeEach(() => {
  vi.clearAllMocks();
  fake.token = "session-token";
});
afterEach(cleanup);

const project: Project = {
  id: "garden",
  name: "Garden",
  template: "blank",
  createdAt: 0,
  install: "done",
} as Project;

function shown(element: React.ReactNode) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(<QueryClientProvider client={client}>{element}</QueryClientProvider>);
}

const toggle = () => fireEvent.click(screen.getByTitle("Publish this app at an address of its own"));
const submit = () =>
  fireEvent.click(within(screen.getByRole("form")).getByRole("button", { name: "Publish" }));
const privateResult = { url: "https://garden.example/", key: "k9", files: 4, bytes: 2048 };

describe("the publish menu", () => {
  it("is not drawn for a cloud project", () => {
    shown(<PublishMenu project={{ ...project, cloud: { provider: "hosted" } }} />);
    expect(screen.queryByTitle("Publish this app at an address of its own")).toBeNull();
  });

  it("shows a private key once; opening again shows the form", async () => {
    fake.publish.mockResolvedValue(privateResult);
    shown(<PublishMenu project={project} />);
    toggle();
    fireEvent.click(screen.getByLabelText("Private (link with a key)", { exact: false }));
    submit();
    expect(await screen.findByText("https://garden.example/?k=k9")).toBeTruthy();
    expect(fake.publish.mock.calls[0][1]).toMatchObject({
      accessToken: "session-token",
      visibility: "private",
    });
    toggle();
    toggle();
    expect(screen.queryByText("https://garden.example/?k=k9")).toBeNull();
    expect(screen.getByLabelText("Publish content")).toBeTruthy();
  });

  it("a result that arrived while closed is shown at the next opening, once", async () => {
    let finish: (result: typeof privateResult) => void = () => {};
    fake.publish.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    shown(<PublishMenu project={project} />);
    toggle();
    submit();
    expect(await screen.findByText("Building, uploading, going live…")).toBeTruthy();
    toggle();
    await act(async () => finish(privateResult));
    toggle();
    expect(screen.getByText("https://garden.example/?k=k9")).toBeTruthy();
    toggle();
    toggle();
    expect(screen.queryByText("https://garden.example/?k=k9")).toBeNull();
  });

  it("without a token the form stays filled and says how to sign in", async () => {
    fake.token = null;
    shown(<PublishMenu project={project} />);
    toggle();
    fireEvent.change(screen.getByLabelText("Title"), { target: { value: "My garden" } });
    submit();
    expect(await screen.findByText("Sign in to your Quillmoor account in Settings first.")).toBeTruthy();
    expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("My garden");
    expect(fake.publish).not.toHaveBeenCalled();
  });
});
