// Lends the project page and the settings the frame's pieces they draw (see workspace/lentPieces
// and settings/screen/lentSections).
import { lendProfileForm, lendPublishedApps } from "../settings/screen/lentSections";
import { lendToWorkspace } from "../workspace/lentPieces";
import { FeedbackButton } from "./feedback/FeedbackDialog";
import { PublishMenu } from "./publish/PublishMenu";
import { ProfileForm } from "./published/ProfileForm";
import { PublishedApps } from "./published/PublishedApps";
import { SurveyButton } from "./welcome/WelcomeSurvey";

lendToWorkspace({ PublishMenu, FeedbackButton, SurveyButton });
lendPublishedApps(PublishedApps);
lendProfileForm(ProfileForm);
