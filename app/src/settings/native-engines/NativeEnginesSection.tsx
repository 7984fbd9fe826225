// The "Native engines" section: what the agent found of Unity, Xcode and Unreal Engine, and the C++
// tools install for Unreal Engine.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { api, type ToolchainReport } from "../../agent";
import { previewKeys } from "../../agent/preview";
import { ErrorText } from "../../ui/ErrorText";
import { ExternalLink } from "../../ui/ExternalLink";
import { useAction } from "../../ui/useAction";
import { CheckedItem } from "../components/CheckedItem";
import {
  cppInstallLabel,
  cppText,
  moduleList,
  needsAndroidHint,
  unrealReady,
  unrealText,
  xcodeText,
} from "./engineTexts";

const unityCliUrl = "https://unity.com/products/unity-cli";
const unityHubUrl = "https://unity.com/download";

const installing = (report: ToolchainReport | null | undefined) => report?.cppInstall.state === "working";

function UnityBlock({ unity }: { unity: ToolchainReport["unity"] }) {
  return (
    <>
      <CheckedItem name="Unity CLI" ready={unity.cli}>
        {unity.cli ? (
          `${unity.cliVersion ?? ""} · what Quillmoor uses to compile a project and render frames of play mode`
        ) : (
          <>
            needed to compile and look at a Unity project{" "}
            <ExternalLink address={unityCliUrl}>Get the Unity CLI</ExternalLink>
          </>
        )}
      </CheckedItem>
      <CheckedItem name="Unity Editors" ready={unity.editors.length > 0}>
        {unity.editors.length === 0 && <ExternalLink address={unityHubUrl}>Get Unity Hub</ExternalLink>}
        <ul>
          {unity.editors.map((editor) => (
            <li key={editor.version}>
              {editor.version}: {moduleList(editor.modules)}
              {needsAndroidHint(editor) && (
                <div className="text-amber-300">Add the Android module in Unity Hub to build for Quest.</div>
              )}
            </li>
          ))}
        </ul>
      </CheckedItem>
      <p className="text-xs text-neutral-500">
        Unity 6 is needed. A project uses the Editor whose version it names, else the newest one of the same
        major version.
      </p>
    </>
  );
}

function UnrealBlock({
  report,
  onInstall,
  sending,
  error,
}: {
  report: ToolchainReport;
  onInstall: () => void;
  sending: boolean;
  error: string | null;
}) {
  const { unreal, cppInstall } = report;
  const cpp = unreal.cpp;
  return (
    <>
      <h3 className="font-semibold">Unreal Engine</h3>
      <ul className="flex flex-col gap-2">
        <CheckedItem name="Unreal Engine 5" ready={unrealReady(unreal)}>
          {unrealText(unreal)}
        </CheckedItem>
        {cpp && (
          <CheckedItem name="C++ compiler" ready={cpp.ready}>
            {cppText(cpp)}
            {!cpp.ready && cpp.install !== undefined && (
              <div>
                <button
                  type="button"
                  className="mt-1 rounded border border-neutral-700 px-3 py-1 text-sm text-neutral-100 disabled:opacity-50"
                  disabled={sending || installing(report)}
                  onClick={onInstall}
                >
                  {cppInstallLabel(cpp.install)}
                </button>
                <ErrorText error={error} />
              </div>
            )}
          </CheckedItem>
        )}
      </ul>
      {cppInstall.message !== undefined && (
        <p className={`text-sm ${cppInstall.state === "failed" ? "text-amber-300" : "text-neutral-400"}`}>
          {cppInstall.message}
        </p>
      )}
      <p className="text-xs text-neutral-500">
        A project starts as content and Python and needs no compiler; the agent adds C++ only when a Blueprint
        cannot do the job. On a Mac, drawing needs the Metal Toolchain of Xcode (Xcode → Settings →
        Components).
      </p>
    </>
  );
}

export function NativeEnginesSection() {
  const client = useQueryClient();
  const report = useQuery({
    queryKey: previewKeys.toolchains,
    queryFn: api.toolchains,
    staleTime: 30_000,
    refetchInterval: (query) => (installing(query.state.data) ? 5_000 : false),
  });
  const install = useAction(async () => {
    await api.installUnrealCpp();
    await client.invalidateQueries({ queryKey: previewKeys.toolchains });
  });
  const data = report.data;
  let body;
  if (report.isPending) body = <p>…</p>;
  else if (!data)
    body = <p className="text-sm text-amber-300">{report.error?.message ?? "Could not ask the agent."}</p>;
  else
    body = (
      <>
        <ul className="flex flex-col gap-2">
          <UnityBlock unity={data.unity} />
        </ul>
        <h3 className="font-semibold">Xcode</h3>
        <ul className="flex flex-col gap-2">
          <CheckedItem name="Xcode and the visionOS Simulator" ready={(data.xcode?.visionOS.length ?? 0) > 0}>
            {xcodeText(data.xcode)}
          </CheckedItem>
        </ul>
        <UnrealBlock
          report={data}
          sending={install.busy}
          error={install.error}
          onInstall={() => void install.run()}
        />
      </>
    );
  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">Native engines</h2>
      <p className="text-sm text-neutral-400">
        The Unity templates (Quest, Android XR, XREAL), the Apple Vision Pro template and the Unreal Engine
        template make native headset apps with an engine on this computer. Web templates need none of this.
        Quillmoor uses your own Unity, Xcode and Unreal Engine and never signs in to anything.
      </p>
      <div className="flex items-center gap-3">
        <h3 className="font-semibold">Unity</h3>
        <button
          type="button"
          className="rounded border border-neutral-700 px-2 py-0.5 text-sm disabled:opacity-50"
          disabled={report.isFetching}
          onClick={() => void report.refetch()}
        >
          Look again
        </button>
      </div>
      {body}
    </section>
  );
}
