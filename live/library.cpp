// libfplive is assembled from the sources of this folder.
