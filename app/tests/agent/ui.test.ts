import { beforeAll, describe, expect, it } from "vitest";
import { installFakeBridge } from "../support/fakeBridge";
import { expectRequest, json, stubFetch } from "../support/fakeFetch";
import { api, setAgentConnection } from "../../src/agent";

beforeAll(() => {
  installFakeBridge(() => null);
  setAgentConnection({ port: 6100, token: "0123456789abcdef".repeat(4) });
});

const source = "src/App.jsx:3:5-9:12";
// A signature holds "&", "=" and "+"; with "%", "#" and a blank it still reaches the agent as it is.
const signature = "Button&label=Go+1 %#";

describe("the designer's agent calls", () => {
  it.each<[string, () => Promise<unknown>, string, unknown]>([
    [
      "element",
      () => api.ui.element("p 1", source, signature),
      "GET /projects/p%201/ui/element?source=src%2FApp.jsx%3A3%3A5-9%3A12&signature=Button%26label%3DGo%2B1%20%25%23",
      undefined,
    ],
    [
      "edit, not a draft unless asked",
      () => api.ui.edit("p1", source, signature, { op: "remove" }),
      "POST /projects/p1/ui/edit",
      { source, signature, edit: { op: "remove" }, draft: false },
    ],
    [
      "draft edit",
      () => api.ui.edit("p1", source, signature, { op: "props", values: { width: 0.3 } }, true),
      "POST /projects/p1/ui/edit",
      { source, signature, edit: { op: "props", values: { width: 0.3 } }, draft: true },
    ],
    ["theme", () => api.ui.theme("p1"), "GET /projects/p1/ui/theme", undefined],
    [
      "theme change",
      () => api.ui.setTheme("p1", "accent", "#ffffff"),
      "POST /projects/p1/ui/theme",
      { name: "accent", value: "#ffffff" },
    ],
    ["kit", () => api.ui.addKit("p1"), "POST /projects/p1/ui/kit", {}],
    [
      "export",
      () => api.ui.export("p1", source, "a&b", "swift ui&x"),
      "GET /projects/p1/ui/export?source=src%2FApp.jsx%3A3%3A5-9%3A12&signature=a%26b&target=swift%20ui%26x",
      undefined,
    ],
  ])("%s", async (_name, call, request, body) => {
    const calls = stubFetch(() => json({}));
    await call();
    expectRequest(calls, request, body);
  });

  it("the escaped signature decodes to exactly what was given", async () => {
    const calls = stubFetch(() => json({}));
    await api.ui.element("p1", source, signature);
    expect(new URL(calls[0].url).searchParams.get("signature")).toBe(signature);
  });
});
