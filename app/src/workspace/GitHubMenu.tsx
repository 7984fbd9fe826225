// Keeping the project's versions in a GitHub repository: the device sign-in through the agent,
// linking, pushing, unlinking and forgetting the sign-in. The token stays in the vault.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { FolderGit2 } from "lucide-react";
import { useEffect, useState, type FormEvent } from "react";
import { api, type Project } from "../agent";
import { githubKeys } from "../agent/github";
import { projectKeys } from "../agent/projects";
import { ageText } from "../runs/changeText";
import { githubTokenStore } from "../runs/githubTokenStore";
import { OpenButton } from "../ui/ExternalLink";
import { useOpener } from "../ui/useOpener";
import { Swap } from "../ui/motionPresets";
import { useAction } from "../ui/useAction";
import { useCopy } from "../ui/useCopy";
import { githubErrorLine, githubStep, repoSlug } from "./githubTexts";
import { HeaderMenu, PanelHeader } from "./HeaderMenu";

export interface GitHubMenuProps {
  project: Project;
  running: boolean;
}

export function GitHubMenu({ project, running }: GitHubMenuProps) {
  const link = project.github;
  return (
    <HeaderMenu
      icon={<FolderGit2 size={14} />}
      label={` ${link ? link.repo : "GitHub"}`}
      title={
        link
          ? `This project's history is pushed to ${link.owner}/${link.repo}`
          : "Keep this project's history on your GitHub"
      }
      warn={Boolean(link?.problem)}
      panelClassName="w-[24rem]"
    >
      {(close) => <GitHubPanel project={project} running={running} onClose={close} />}
    </HeaderMenu>
  );
}

async function readIdentity(): Promise<{ token: string; login: string | null } | null> {
  const token = await githubTokenStore.get();
  if (!token) return null;
  try {
    return { token, login: (await api.github.whoami(token)).login };
  } catch {
    return { token, login: null };
  }
}

const button = "rounded border border-neutral-700 px-1.5 py-0.5 text-neutral-200 disabled:opacity-50";

function GitHubPanel({ project, running, onClose }: GitHubMenuProps & { onClose: () => void }) {
  const queryClient = useQueryClient();
  const identity = useQuery({ queryKey: githubKeys.identity, queryFn: readIdentity, staleTime: 60_000 });
  const [repoName, setRepoName] = useState(() => repoSlug(project.name));
  const [makePrivate, setMakePrivate] = useState(true);
  const token = identity.data?.token;
  const login = identity.data?.login;
  const markIdentityStale = () => queryClient.invalidateQueries({ queryKey: githubKeys.identity });
  const markProjectStale = () =>
    void queryClient.invalidateQueries({ queryKey: projectKeys.project(project.id) });

  const browse = useOpener();
  const copy = useCopy();
  const start = useMutation({
    mutationFn: () => api.github.start(),
    onSuccess: (signIn) => browse.open(signIn.verificationUri),
  });
  const signIn = start.data;
  const poll = useQuery({
    queryKey: githubKeys.signIn(signIn?.id ?? ""),
    queryFn: () => api.github.poll(signIn?.id ?? ""),
    enabled: Boolean(signIn),
    refetchInterval: (query) => (!query.state.data || query.state.data.status === "pending" ? 5000 : false),
  });
  const signedInToken = poll.data?.status === "done" ? poll.data.token : undefined;
  // A token the vault refused is said, rather than the panel falling back to "Connect GitHub".
  const store = useAction(async (token: string) => {
    await githubTokenStore.set(token);
    await markIdentityStale();
  });
  useEffect(() => {
    if (!signedInToken) return;
    void store.run(signedInToken);
    // The store reads only the stable query client.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signedInToken]);

  const link = useMutation({
    mutationFn: () =>
      api.github.link(project.id, { token: token ?? "", name: repoSlug(repoName), private: makePrivate }),
    onSuccess: markProjectStale,
  });
  const push = useMutation({
    mutationFn: () => api.github.push(project.id, token ?? ""),
    onSuccess: markProjectStale,
  });
  const unlink = useMutation({
    mutationFn: () => api.github.unlink(project.id),
    onSuccess: markProjectStale,
  });
  const disconnect = useAction(async () => {
    await githubTokenStore.remove();
    start.reset();
    await markIdentityStale();
  });

  const linked = project.github;
  const step = githubStep({
    login,
    linked: Boolean(linked),
    signIn: signIn ? { status: poll.data?.status } : null,
  });
  const errorLine = githubErrorLine({
    start: start.error,
    signInReason: poll.data?.status === "failed" ? poll.data.reason : undefined,
    tokenStore: store.error,
    link: link.error,
    push: push.error,
    unlink: unlink.error,
    pushAnswer: push.data,
    other: disconnect.error ?? browse.error ?? copy.error,
  });
  const disconnectButton = (
    <button
      type="button"
      className={button}
      title="Forget the GitHub sign-in on this computer"
      disabled={disconnect.busy}
      onClick={() => void disconnect.run()}
    >
      Disconnect GitHub
    </button>
  );
  const submitLink = (event: FormEvent) => {
    event.preventDefault();
    link.mutate();
  };

  return (
    <>
      <PanelHeader onClose={onClose}>{`GitHub${login ? ` · ${login}` : ""}`}</PanelHeader>
      {linked && (
        <div className="mb-2 text-neutral-300">
          <p>
            {"History goes to "}
            <OpenButton className="text-sky-400 underline" address={linked.url}>
              {`${linked.owner}/${linked.repo}`}
            </OpenButton>
            {`${linked.private ? " (private)" : " (public)"} after every run.`}
          </p>
          {linked.problem ? (
            <p className="text-amber-400">{linked.problem}</p>
          ) : (
            <p className="text-neutral-500">
              {linked.pushedAt ? `Pushed ${ageText(linked.pushedAt, { days: false })}.` : "Not pushed yet."}
            </p>
          )}
        </div>
      )}
      <Swap id={step} as="div" className="block space-y-1 text-neutral-300">
        {step === "linked" && (
          <div className="flex flex-wrap gap-1">
            <button
              type="button"
              className={button}
              disabled={push.isPending || running}
              onClick={() => push.mutate()}
            >
              {push.isPending ? "Pushing…" : "Push now"}
            </button>
            <button
              type="button"
              className={button}
              title="Stop pushing. The repository on GitHub stays as it is."
              disabled={unlink.isPending}
              onClick={() => unlink.mutate()}
            >
              Unlink
            </button>
            {disconnectButton}
          </div>
        )}
        {step === "link" && (
          <form onSubmit={submitLink} className="space-y-1">
            <label className="block">
              {`Repository on ${login}'s GitHub (made if it does not exist)`}
              <input
                value={repoName}
                onChange={(event) => setRepoName(event.target.value)}
                className="mt-0.5 block w-full rounded border border-neutral-700 bg-neutral-950 px-1 font-mono"
              />
            </label>
            <label className="flex items-center gap-1">
              <input
                type="checkbox"
                checked={makePrivate}
                onChange={(event) => setMakePrivate(event.target.checked)}
              />
              {" Private repository"}
            </label>
            <div className="flex gap-1">
              <button type="submit" className={button} disabled={link.isPending || running}>
                {link.isPending ? "Linking…" : "Link and push"}
              </button>
              {disconnectButton}
            </div>
          </form>
        )}
        {step === "waiting" && signIn && (
          <div className="space-y-1">
            <p>Enter this code on the GitHub page that just opened:</p>
            <p className="font-mono text-2xl text-neutral-100 select-all">{signIn.userCode}</p>
            <div className="flex gap-1">
              <button type="button" className={button} onClick={() => void copy.copy(signIn.userCode)}>
                Copy
              </button>
              <button type="button" className={button} onClick={() => browse.open(signIn.verificationUri)}>
                Open the page again
              </button>
            </div>
            <p className="text-neutral-500">This panel carries on by itself when you are done there.</p>
          </div>
        )}
        {step === "connect" && (
          <div className="space-y-1">
            <p>
              Every run of a project is a version. Connect GitHub and the versions of this project are pushed
              to a repository of yours, so they are safe off this computer and others can follow along.
              {identity.data && !login ? " The earlier sign-in is no longer accepted by GitHub." : ""}
            </p>
            <button
              type="button"
              className={button}
              disabled={start.isPending}
              onClick={() => start.mutate()}
            >
              {start.isPending ? "Opening GitHub…" : "Connect GitHub"}
            </button>
          </div>
        )}
      </Swap>
      {errorLine && <p className="mt-1 text-rose-400">{errorLine}</p>}
    </>
  );
}
