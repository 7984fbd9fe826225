// The screen of "/": the agent's state, project creation, the project list and the team's projects.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Link, useNavigate } from "@tanstack/react-router";
import { Plus, Settings, Users } from "lucide-react";
import { motion } from "motion/react";
import { lazy, Suspense, useEffect, useState, type FormEvent } from "react";
import { TemplatePicker } from "../../catalogs/template-picker";
import { templateIds } from "../../catalogs/templates";
import { BrowserDownloadNotice } from "../../settings/BrowserDownloadNotice";
import { useAccounts } from "../../settings/accounts";
import { confirmAction } from "../../shell/dialogs";
import { healthQueryOptions } from "../agentHealth";
import { afterLaunchGate } from "../launch/LaunchScreen";
import { loadSettingsScreen } from "../lendPieces";
import { whenIdle } from "../whenIdle";
import { api, type Project } from "../../agent";
import { projectKeys } from "../../agent/projects";
import { appVersion } from "../../hosted/appVersion";
import { useTeam } from "../../hosted/queries";
import { useSession } from "../../hosted/useSession";
import { Reveal, riseVariants, variantStates } from "../../ui/motionPresets";
import { sanitizeText } from "../../ui/outsideText";
import { FeedbackButton } from "../feedback/FeedbackButton";
import { SurveyButton } from "../welcome/WelcomeSurvey";
import { ProjectList } from "./ProjectList";
import { projectListQuery } from "./projectListQuery";

// Only members of a team see its projects: the section's code (and the cloud credentials it asks
// for) loads for them alone.
const TeamProjects = lazy(() =>
  import("./TeamProjects").then((module) => ({ default: module.TeamProjects })),
);

function isInstalling(projects: Project[] | undefined): boolean {
  return (projects ?? []).some((project) => project.install === "running" || project.install === "pending");
}

function AgentState({ pending, failed }: { pending: boolean; failed: boolean }) {
  if (pending) return <span className="text-xs text-neutral-500">connecting to agent…</span>;
  if (failed) return <span className="text-xs text-amber-400">agent unavailable</span>;
  return (
    <span className="text-xs text-neutral-500" title={`Quillmoor ${appVersion}`}>
      {appVersion}
    </span>
  );
}

const headerLink = "flex items-center gap-1 text-sm text-neutral-400 hover:text-neutral-100";

export function HomeScreen() {
  const client = useQueryClient();
  const navigate = useNavigate();
  const health = useQuery(healthQueryOptions);
  const projects = useQuery({
    ...projectListQuery,
    enabled: health.isSuccess,
    refetchInterval: (query) => (isInstalling(query.state.data) ? 2000 : false),
  });
  const accounts = useAccounts();
  const listed = projects.isSuccess;
  // Settings is one click from here: once the list shows and the launch gate has left, its code is
  // fetched while the page is idle, so a section opens without waiting for it. A failed fetch is
  // tried again on the click.
  useEffect(() => {
    if (!listed) return;
    let cancelIdle: (() => void) | undefined;
    const cancelGate = afterLaunchGate(
      () => (cancelIdle = whenIdle(() => void loadSettingsScreen().catch(() => undefined))),
    );
    return () => {
      cancelGate();
      cancelIdle?.();
    };
  }, [listed]);
  const session = useSession();
  const team = useTeam(Boolean(session));

  const [name, setName] = useState("");
  const [template, setTemplate] = useState(templateIds[0]);
  const create = useMutation({
    mutationFn: () => api.projects.create(name.trim() || "Untitled", template),
    onSuccess: (project) => {
      void client.invalidateQueries({ queryKey: projectKeys.projects });
      if (project) void navigate({ to: "/projects/$id", params: { id: project.id } });
    },
  });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (health.isSuccess && !create.isPending) create.mutate();
  };

  const remove = async (project: Project) => {
    if (!(await confirmAction(`Delete "${sanitizeText(project.name || project.id)}"?`))) return;
    try {
      await api.projects.remove(project.id);
    } catch {
      // The list stays as it was.
      return;
    }
    await client.invalidateQueries({ queryKey: projectKeys.projects });
  };

  const teamName = team.data?.team?.name;

  return (
    <motion.div
      className="mx-auto flex max-w-5xl flex-col gap-6 px-6 py-8"
      variants={riseVariants}
      {...variantStates}
    >
      <header className="flex items-center gap-4">
        <h1 className="flex-1 text-xl font-semibold">Projects</h1>
        <AgentState pending={health.isPending} failed={health.isError} />
        <FeedbackButton />
        <SurveyButton />
        <Link to="/skills" search={{}} className={headerLink}>
          Skills
        </Link>
        <Link to="/community" className={headerLink}>
          <Users size={14} aria-hidden /> Community
        </Link>
        <Link to="/settings" className={headerLink}>
          <Settings size={14} aria-hidden /> Settings
        </Link>
      </header>

      <Reveal kind="expand">
        {accounts.loaded && accounts.engine === "pi" && accounts.list.length === 0 && (
          <p className="rounded-md border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-sm text-amber-200">
            No model account yet — add an API key in{" "}
            <Link to="/settings" className="underline">
              Settings
            </Link>{" "}
            before running the agent.
          </p>
        )}
      </Reveal>

      <BrowserDownloadNotice />

      <form onSubmit={submit} className="flex flex-col gap-2">
        <label className="flex flex-col gap-1 text-xs text-neutral-400">
          Name
          <input
            value={name}
            onChange={(event) => setName(event.target.value)}
            placeholder="My XR scene"
            className="rounded-md border border-neutral-800 bg-neutral-900 px-2 py-1.5 text-sm text-neutral-100"
          />
        </label>
        <TemplatePicker value={template} onChange={setTemplate} />
        <button
          type="submit"
          disabled={!health.isSuccess || create.isPending}
          className="flex items-center gap-1 self-start rounded-md bg-violet-600 px-3 py-1.5 text-sm font-medium hover:bg-violet-500 disabled:opacity-40"
        >
          <Plus size={14} aria-hidden /> Create
        </button>
        <Reveal kind="expand" as="p">
          {create.error ? <span className="text-sm text-red-400">{create.error.message}</span> : null}
        </Reveal>
      </form>

      <ProjectList projects={projects.data} onDelete={remove} />

      {teamName && (
        <Suspense fallback={null}>
          <TeamProjects teamName={teamName} />
        </Suspense>
      )}
    </motion.div>
  );
}
